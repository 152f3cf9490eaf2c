#pragma once

#include <string>

// How the login worker reports, on its own thread: first the duration of the request, then
// the reply text ("" when the request failed).
class CNetProcNotifySink {
public:
    virtual ~CNetProcNotifySink() = default;
    // The reply handling.
    virtual void OnResponse(std::string reply) = 0;
    // What the worker calls; passes the reply on to OnResponse.
    virtual void NotifyResponse(std::string reply) = 0;
    // Milliseconds from just before the request to just after the reply.
    virtual void OnRequestTime(int milliseconds) = 0;
};
