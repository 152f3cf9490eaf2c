#pragma once

// The owner of the login window (the main window): told on the UI thread when a login has
// completed and the login window has hidden itself.
class ILoginOwner {
public:
    virtual ~ILoginOwner() = default;
    virtual void OnLoginSuccess() = 0;
};
