/*
 * Supplies the size texts for the user settings: a fixed output list, and a capture list that
 * grows with the desktop.
 */
#include "config/ResolutionLists.h"

#include "net/TextHelpers.h"

std::vector<std::string> BuiltInOutputResolutionList() {
    return {"320*240", "480*270", "480*360", "640*360",  "640*480",  "720*480",
            "720*540", "960*540", "960*720", "1280*720", "1280*960", "1920*1080"};
}

std::vector<std::string> BuildCaptureSizeList(const DesktopSize& desktop) {
    std::vector<std::string> sizes = {"320x240", "480x360", "640x360",
                                      "640x480", "960x540", "960x720"};
    // Strictly larger: a 1920x1080 desktop gains 1280x720, a 1280x720 desktop does not.
    if (desktop.width > 1280 && desktop.height > 720) {
        sizes.emplace_back("1280x720");
        // Square on purpose: it needs a desktop taller than 1920 as well.
        if (desktop.width > 1920 && desktop.height > 1920) {
            sizes.emplace_back("1920x1920");
        }
    }
    // Lands at index 6, 7 or 8, depending on the sizes added above.
    sizes.push_back(Utf8ToAnsi("全屏"));
    return sizes;
}
