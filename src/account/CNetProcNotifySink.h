#pragma once

#include <string>

// How the login worker reports, on its own thread: first the duration of the request, then
// the reply text ("" when the request failed) and whether it came whole.
class CNetProcNotifySink {
public:
    virtual ~CNetProcNotifySink() = default;
    // The reply handling.
    virtual void OnResponse(std::string reply) = 0;
    // What the worker calls; passes a whole reply on to OnResponse. A reply that broke off or
    // was still arriving at the deadline is not the service's answer: a failed login.
    virtual void NotifyResponse(std::string reply, bool whole) = 0;
    // Milliseconds from just before the request to just after the reply.
    virtual void OnRequestTime(int milliseconds) = 0;
};
