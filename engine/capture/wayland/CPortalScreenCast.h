#pragma once

// The desktop's screen-cast portal over the session bus (sd-bus): one grant of a monitor or a
// window, handed over as a PipeWire remote and a stream node. Every call and every answer is
// waited for at most a bounded time, so a portal that never answers cannot hold capture up.

#include "capture/wayland/StreamPixels.h"

#include <chrono>
#include <functional>
#include <string>

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

namespace rtmpcastrel {

// The portal's source types.
enum class CastSource { Monitor = 1, Window = 2 };

struct CastGrant {
    int pipewireFd = -1; // owned by the caller
    uint32_t node = 0;
    StreamGeometry geometry; // position and logical size as the portal tells them
    std::string restoreToken; // for the next session: asks no one again
};

class CPortalScreenCast {
public:
    // answerTimeout bounds each wait for the portal's answer (the chooser included); a
    // readable wakeFd (an eventfd) ends a wait at once.
    CPortalScreenCast(std::chrono::milliseconds answerTimeout, int wakeFd);
    ~CPortalScreenCast();
    CPortalScreenCast(const CPortalScreenCast&) = delete;
    CPortalScreenCast& operator=(const CPortalScreenCast&) = delete;

    // Asks for one source (restoreToken: a grant kept from before, may be empty). False with
    // Error() when there is no portal, the grant is refused or an answer does not come.
    bool Request(CastSource source, const std::string& restoreToken, CastGrant* grant);
    // The last failure: why no grant came.
    const std::string& Error() const { return m_error; }
    // After a grant: true once the desktop has ended the share (the monitor or window went
    // away, the grant was revoked). Reads what has come without waiting.
    bool Ended();

private:
    bool Connect();
    bool Offers(CastSource source); // false with Error() for a source the desktop lacks
    bool CreateSession();
    bool SelectSources(CastSource source, const std::string& restoreToken);
    bool Start(CastGrant* grant);
    bool OpenRemote(CastGrant* grant);
    void CloseSession();
    // One request (desktopportal::Ask), its failure in m_error.
    unsigned Ask(sd_bus_message* call, int built, const std::string& token,
                 const std::function<bool(const char*, sd_bus_message*)>& onResult = {});
    sd_bus_message* NewCall(const char* member);
    bool Fail(const std::string& error);

    const std::chrono::milliseconds m_timeout;
    const int m_wakeFd;
    sd_bus* m_bus = nullptr;
    std::string m_session;
    sd_bus_slot* m_closedMatch = nullptr;
    bool m_closed = false;
    uint32_t m_cursorModes = 0;
    uint32_t m_sourceTypes = 0; // the CastSource bits the desktop offers
    std::string m_error;
};

} // namespace rtmpcastrel
