/*
 * Maps icon resource ids to skin files through one process-wide instance, with a file name built
 * from the id for those the list does not name.
 */
#include "ui/toolkit/skin/CResourceManager.h"

#include "ui/toolkit/window/CPaintManagerUI.h"

#include <QString>
#include <tinyxml2.h>

CResourceManager* CResourceManager::GetInstance() {
    static CResourceManager instance;
    return &instance;
}

bool CResourceManager::LoadResource(const std::u16string& listFile) {
    std::string bytes;
    if (!CPaintManagerUI::LoadSkinFile(listFile, bytes)) {
        return false;
    }
    tinyxml2::XMLDocument document;
    if (document.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS ||
        document.FirstChildElement("Res") == nullptr) {
        return false;
    }
    // Filled aside and then moved in whole, so ids of an earlier list that the new one lacks are
    // gone.
    std::map<int, std::u16string> icons;
    for (const tinyxml2::XMLElement* icon =
             document.FirstChildElement("Res")->FirstChildElement("Icon");
         icon != nullptr; icon = icon->NextSiblingElement("Icon")) {
        const char* file = icon->Attribute("file");
        if (file != nullptr) {
            // An icon without an id lands under -1; of two with the same id the later wins.
            icons[icon->IntAttribute("id", -1)] = QString::fromUtf8(file).toStdU16String();
        }
    }
    m_icons = std::move(icons);
    return true;
}

std::u16string CResourceManager::GetIconFile(int resourceId) const {
    auto it = m_icons.find(resourceId);
    if (it != m_icons.end()) {
        return it->second;
    }
    return u"icons/" + QString::number(resourceId).toStdU16String() + u".png";
}
