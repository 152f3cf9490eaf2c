#pragma once

#include <map>
#include <string>

// The skin's resource list ("res.xml": <Res><Icon id="108" file="icons/108.png"/>...</Res>):
// which skin file holds each icon resource. Without a list, icon N is "icons/N.png".
class CResourceManager {
public:
    static CResourceManager* GetInstance();

    // Reads the list from the skin source; false (the list unchanged) when it is missing or
    // malformed.
    bool LoadResource(const std::u16string& listFile);
    std::u16string GetIconFile(int resourceId) const;

private:
    CResourceManager() = default;
    std::map<int, std::u16string> m_icons;
};
