#include "platform/DesktopPortal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include <systemd/sd-bus.h>

namespace desktopportal {

namespace {

using Clock = std::chrono::steady_clock;

uint64_t Microseconds(std::chrono::milliseconds ms) {
    return uint64_t(std::max<int64_t>(ms.count(), 1)) * 1000;
}

int AppendBasic(sd_bus_message* m, const char* key, char type, const char* signature,
                const void* value) {
    int r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append_basic(m, 's', key);
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', signature);
    if (r >= 0) r = sd_bus_message_append_basic(m, type, value);
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

int OnResponse(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto** slot = static_cast<sd_bus_message**>(userdata);
    if (!*slot) {
        *slot = sd_bus_message_ref(m);
    }
    return 0;
}

// Where the portal puts the request of a call with this token (its documented scheme): our
// unique bus name without the ':' and with '.' as '_'.
std::string RequestPath(sd_bus* bus, const std::string& token) {
    const char* unique = nullptr;
    sd_bus_get_unique_name(bus, &unique);
    std::string sender = unique && *unique == ':' ? unique + 1 : "";
    std::replace(sender.begin(), sender.end(), '.', '_');
    return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

std::string MethodOf(sd_bus_message* call) {
    const char* member = sd_bus_message_get_member(call);
    return member ? member : "call";
}

} // namespace

int AppendString(sd_bus_message* m, const char* key, const std::string& value) {
    return AppendBasic(m, key, 's', "s", value.c_str());
}

int AppendUint(sd_bus_message* m, const char* key, unsigned value) {
    const uint32_t v = value;
    return AppendBasic(m, key, 'u', "u", &v);
}

int AppendBool(sd_bus_message* m, const char* key, bool value) {
    const int v = value ? 1 : 0;
    return AppendBasic(m, key, 'b', "b", &v);
}

int ReadOptions(sd_bus_message* m, const std::function<bool(const char*, sd_bus_message*)>& onEntry) {
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        r = sd_bus_message_read_basic(m, 's', &key);
        if (r >= 0 && !onEntry(key, m)) {
            r = sd_bus_message_skip(m, "v");
        }
        if (r >= 0) r = sd_bus_message_exit_container(m);
    }
    if (r >= 0) r = sd_bus_message_exit_container(m);
    return r;
}

bool ReadStringVariant(sd_bus_message* m, std::string* out) {
    const char* value = nullptr;
    if (sd_bus_message_read(m, "v", "s", &value) < 0 && sd_bus_message_read(m, "v", "o", &value) < 0) {
        return false;
    }
    *out = value ? value : "";
    return true;
}

std::string NewToken() {
    static std::atomic<unsigned> counter{0};
    return "zelcast" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

sd_bus_message* CallAndAwaitResponse(sd_bus* bus, sd_bus_message* call, const std::string& token,
                                     const Waits& waits, std::string* error) {
    const std::string method = MethodOf(call);
    // Listen before calling, so a quick answer is not missed.
    sd_bus_message* response = nullptr;
    sd_bus_slot* match = nullptr;
    if (sd_bus_match_signal(bus, &match, kService, RequestPath(bus, token).c_str(),
                            "org.freedesktop.portal.Request", "Response", OnResponse,
                            &response) < 0) {
        sd_bus_message_unref(call);
        *error = method + ": cannot listen for the answer";
        return nullptr;
    }
    sd_bus_error callError = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int r = sd_bus_call(bus, call, Microseconds(waits.timeout), &callError, &reply);
    sd_bus_message_unref(call);
    sd_bus_message_unref(reply);
    if (r < 0) {
        *error = method + ": " + (callError.message ? callError.message : std::strerror(-r));
    }
    sd_bus_error_free(&callError);
    const auto until = Clock::now() + waits.timeout;
    bool woken = false;
    while (r >= 0 && !response && !woken && Clock::now() < until) {
        if (sd_bus_process(bus, nullptr) > 0) {
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        pollfd fds[2] = {{sd_bus_get_fd(bus), short(sd_bus_get_events(bus)), 0},
                         {waits.wakeFd, POLLIN, 0}};
        if (poll(fds, waits.wakeFd >= 0 ? 2 : 1, int(std::max<int64_t>(left.count(), 1))) < 0 &&
            errno != EINTR) {
            break;
        }
        woken = (fds[1].revents & POLLIN) != 0;
    }
    sd_bus_slot_unref(match);
    if (r >= 0 && !response) {
        *error = method + (woken ? ": given up" : ": the portal gave no answer in time");
    }
    return response;
}

unsigned Ask(sd_bus* bus, sd_bus_message* call, int built, const std::string& token,
             const Waits& waits, std::string* error,
             const std::function<bool(const char*, sd_bus_message*)>& onResult) {
    const std::string method = MethodOf(call);
    if (built < 0) {
        *error = method + ": cannot build the call";
        sd_bus_message_unref(call);
        return kFailed;
    }
    sd_bus_message* response = CallAndAwaitResponse(bus, call, token, waits, error);
    if (!response) {
        return kFailed;
    }
    uint32_t code = kFailed;
    const auto skipAll = [](const char*, sd_bus_message*) { return false; };
    if (sd_bus_message_read_basic(response, 'u', &code) < 0) {
        code = kFailed;
    } else if (code == kGranted && ReadOptions(response, onResult ? onResult : skipAll) < 0) {
        *error = "the portal's answer cannot be read";
        code = kFailed;
    }
    sd_bus_message_unref(response);
    if (code != kGranted && code != kRefused && error->empty()) {
        *error = method + ": the portal could not do it";
    }
    return code;
}

} // namespace desktopportal
