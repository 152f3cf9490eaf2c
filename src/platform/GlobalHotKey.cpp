/*
 * Chooses the hot key service for the session: the portal's on Wayland where it is available,
 * otherwise the XCB one, which is thus also the fallback on Wayland.
 */
#include "platform/CPortalGlobalHotKey.h"
#include "platform/CXcbGlobalHotKey.h"
#include "platform/DesktopSession.h"

#include <cstdio>
#include <mutex>

std::unique_ptr<IGlobalHotKey> CreateGlobalHotKey() {
    if (IsWaylandSession()) {
        // The program's one hot key, under the identifier it has always had.
        auto portal = std::make_unique<CPortalGlobalHotKey>("HotKey1");
        if (portal->Available()) {
            return portal;
        }
        // The hint appears once per process, even when several threads create hot keys at the same
        // time.
        static std::once_flag told;
        std::call_once(told, [] {
            std::fprintf(stderr,
                         "zelcast: this desktop offers no global shortcuts: Shift+F11 works only "
                         "while a Zelcast window has the focus. To have it everywhere, bind a key "
                         "in the compositor to the command: zelcast --toggle-local-record\n");
        });
    }
    return std::make_unique<CXcbGlobalHotKey>();
}
