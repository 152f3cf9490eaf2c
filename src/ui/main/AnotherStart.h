#pragma once

#include <string>

// What a later start of the program asks of the running one: come to the front and, for a
// launch link, log in with its credentials; or switch the local recording option as the
// Shift+F11 hot key does.
struct AnotherStart {
    enum class Kind { Show, Login, ToggleLocalRecord };
    Kind kind = Kind::Show;
    std::string account;
    std::string password;

    bool operator==(const AnotherStart&) const = default;
};
