#pragma once

// The login window's side of a login session.
class ILoginSessionOwner {
public:
    virtual ~ILoginSessionOwner() = default;
    // On the login worker thread, once a login has completed and its usage record has gone
    // out; window work must be carried to the UI thread from here.
    virtual void OnLoginSucceeded() = 0;
};
