#pragma once

// Calls into the desktop portal (org.freedesktop.portal.Desktop) over sd-bus: building the
// options dictionaries, reading the answers, and waiting for a request's Response signal
// within a bound, so a portal that never answers cannot hold anything up.

#include <chrono>
#include <functional>
#include <string>

struct sd_bus;
struct sd_bus_message;

namespace desktopportal {

inline constexpr const char* kService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPath = "/org/freedesktop/portal/desktop";
// The Response codes: granted, refused by the person, failed otherwise.
inline constexpr unsigned kGranted = 0;
inline constexpr unsigned kRefused = 1;
inline constexpr unsigned kFailed = 2;

// One "{sv}" entry of an options dictionary being built (sd-bus results: < 0 on failure).
int AppendString(sd_bus_message* m, const char* key, const std::string& value);
int AppendUint(sd_bus_message* m, const char* key, unsigned value);
int AppendBool(sd_bus_message* m, const char* key, bool value);
// Walks an "a{sv}" at the read position; onEntry reads the variant it is given, or returns
// false to have it skipped.
int ReadOptions(sd_bus_message* m, const std::function<bool(const char*, sd_bus_message*)>& onEntry);
// A variant holding a string or an object path.
bool ReadStringVariant(sd_bus_message* m, std::string* out);

// How long a request may take: at most `timeout` for the call and as long again for the
// answer; a readable wakeFd (an eventfd, -1: none) gives up at once.
struct Waits {
    std::chrono::milliseconds timeout;
    int wakeFd = -1;
};

// A handle_token unique in this process.
std::string NewToken();

// Sends `call` (released here), whose options carry handle_token = token, and waits for the
// Response of its request. The Response signal (the caller unrefs it), or null with *error.
sd_bus_message* CallAndAwaitResponse(sd_bus* bus, sd_bus_message* call, const std::string& token,
                                     const Waits& waits, std::string* error);

// A request from start to end: sends `call` (built: the last sd-bus result of building it;
// < 0 releases it unsent), waits for its Response and runs onResult (if any) over the results
// of a granted one. The response code; kFailed with *error when no answer came.
unsigned Ask(sd_bus* bus, sd_bus_message* call, int built, const std::string& token,
             const Waits& waits, std::string* error,
             const std::function<bool(const char*, sd_bus_message*)>& onResult = {});

} // namespace desktopportal
