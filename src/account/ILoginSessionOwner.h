#pragma once

// The login window's side of a login session.
class ILoginSessionOwner {
public:
    virtual ~ILoginSessionOwner() = default;
    // On the login worker thread, once a login has completed and its usage record has gone
    // out; window work must be carried to the UI thread from here.
    virtual void OnLoginSucceeded() = 0;
    // On the login worker thread, after a refused login's box was answered: the window stays
    // for another try.
    virtual void OnLoginFailed() = 0;
};
