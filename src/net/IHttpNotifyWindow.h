#pragma once

#include <cstdint>

// Where a download reports its progress: a window that takes posted messages. The downloading
// thread only posts and never waits for the receiver, so an implementation must queue the
// message (the toolkit's PostMessage does) and return at once.
class IHttpNotifyWindow {
public:
    virtual ~IHttpNotifyWindow() = default;
    virtual void PostNotifyMessage(unsigned message, std::uintptr_t wParam,
                                   std::intptr_t lParam) = 0;
};
