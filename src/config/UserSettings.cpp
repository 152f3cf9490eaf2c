#include "config/UserSettings.h"

#include "config/CPasswordProtector.h"
#include "config/NumberText.h"
#include "config/ResolutionLists.h"
#include "platform/AppPaths.h"
#include "platform/CXcbDesktopMetrics.h"
#include "platform/FileIo.h"

#include <algorithm>
#include <cstdio>
#include <tinyxml2.h>

namespace {

using tinyxml2::XMLElement;

constexpr std::size_t kMaxTextBytes = 259;
// A settings file this large is not one of ours; it is left alone like a malformed one.
constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

enum class Kind { Text, Password, Rect, Flag, Number };

struct Item {
    const char* name;
    Kind kind;
    std::string UserSettings::*text = nullptr;
    int UserSettings::*number = nullptr;
};

// Rows 1 to 15 of the file, in file order.
const Item kLeadingItems[] = {
    {"MIC", Kind::Text, &UserSettings::MIC},
    {"CAM", Kind::Text, &UserSettings::CAM},
    {"RECORDPATH", Kind::Text, &UserSettings::RECORDPATH},
    {"CAPRECT", Kind::Rect},
    {"LOCKCAP", Kind::Flag, nullptr, &UserSettings::LOCKCAP},
    {"OUTRESOLUTION", Kind::Text, &UserSettings::OUTRESOLUTION},
    {"VOLUME", Kind::Number, nullptr, &UserSettings::VOLUME},
    {"ANTINOISE", Kind::Flag, nullptr, &UserSettings::ANTINOISE},
    {"AUDIOMIX", Kind::Flag, nullptr, &UserSettings::AUDIOMIX},
    {"RECORD", Kind::Flag, nullptr, &UserSettings::RECORD},
    {"VOLMAGNIFY", Kind::Number, nullptr, &UserSettings::VOLMAGNIFY},
    {"TRANSPARENCE", Kind::Number, nullptr, &UserSettings::TRANSPARENCE},
    {"USERID", Kind::Text, &UserSettings::USERID},
    {"USERPWD", Kind::Password, &UserSettings::USERPWD},
    {"ROOMID", Kind::Text, &UserSettings::ROOMID},
};

// Rows 18 and 19, after FILELIST and Resolution; then the choices that came later.
const Item kTrailingItems[] = {
    {"m_iSelectResolutionIndex", Kind::Number, nullptr, &UserSettings::m_iSelectResolutionIndex},
    {"m_lockMode", Kind::Number, nullptr, &UserSettings::m_lockMode},
    {"WINCLOSEDBLACK", Kind::Flag, nullptr, &UserSettings::WINCLOSEDBLACK},
};

CPasswordProtector Protector() {
    return CPasswordProtector(UserConfigDir());
}

// Looks each element up among the siblings after the last one found, so an element written
// before its predecessor in a hand-edited file is not found.
class ElementCursor {
public:
    explicit ElementCursor(const XMLElement* root) : m_root(root) {}

    const XMLElement* Find(const char* name) {
        const XMLElement* found =
            m_last != nullptr ? m_last->NextSiblingElement(name) : m_root->FirstChildElement(name);
        if (found != nullptr) {
            m_last = found;
        }
        return found;
    }

private:
    const XMLElement* m_root;
    const XMLElement* m_last = nullptr;
};

std::string Limited(std::string text) {
    if (text.size() > kMaxTextBytes) {
        text.resize(kMaxTextBytes);
    }
    return text;
}

// The element's text (that of its first child, when it is text), cut to the file's limit.
std::string ElementText(const XMLElement* element) {
    const char* value = element->GetText();
    return value != nullptr ? Limited(value) : std::string();
}

// One "%d" of scanf: blanks, an optional sign, at least one digit. The end of the number, or
// npos when there is none.
std::size_t ScanInt(std::string_view text, std::size_t at, int& value) {
    std::size_t start = text.find_first_not_of(" \t\n\v\f\r", at);
    if (start == std::string_view::npos) {
        return start;
    }
    std::size_t digits = start + ((text[start] == '+' || text[start] == '-') ? 1 : 0);
    std::size_t end = std::min(text.find_first_not_of("0123456789", digits), text.size());
    if (end == digits) {
        return std::string_view::npos;
    }
    value = AtoiLike(text.substr(start, end - start));
    return end;
}

// Like sscanf(text, "{%d,%d,%d,%d}", ...): sets the numbers matched before the first mismatch.
void ScanRect(std::string_view text, UserSettings::Rect& rect) {
    int* targets[] = {&rect.left, &rect.top, &rect.right, &rect.bottom};
    std::size_t at = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (at >= text.size() || text[at] != (i == 0 ? '{' : ',')) {
            return;
        }
        at = ScanInt(text, at + 1, *targets[i]);
        if (at == std::string_view::npos) {
            return;
        }
    }
}

void ReadItem(UserSettings& settings, const Item& item, const XMLElement* element) {
    const char* value = element->GetText();
    if (value == nullptr) {
        return; // no text leaves the field as it is
    }
    const std::string text = Limited(value);
    switch (item.kind) {
    case Kind::Text:
        settings.*item.text = text;
        break;
    case Kind::Password: // the limit holds for the password, not for its longer stored form
        settings.*item.text = Limited(Protector().Unprotect(value));
        break;
    case Kind::Rect:
        ScanRect(text, settings.CAPRECT);
        break;
    case Kind::Flag:
        if (text == "TRUE") {
            settings.*item.number = 1;
        }
        break;
    case Kind::Number:
        settings.*item.number = AtoiLike(text);
        break;
    }
}

void ReadItems(UserSettings& settings, ElementCursor& cursor, const Item* begin, const Item* end) {
    for (const Item* item = begin; item != end; ++item) {
        if (const XMLElement* element = cursor.Find(item->name)) {
            ReadItem(settings, *item, element);
        }
    }
}

// From the first child of that name on, every following sibling element whatever its name.
std::vector<std::string> ReadList(const XMLElement* parent, const char* childName) {
    std::vector<std::string> entries;
    for (const XMLElement* child = parent->FirstChildElement(childName); child != nullptr;
         child = child->NextSiblingElement()) {
        entries.push_back(ElementText(child));
    }
    return entries;
}

std::string ItemText(const UserSettings& settings, const Item& item) {
    switch (item.kind) {
    case Kind::Text:
        return settings.*item.text;
    case Kind::Password:
        return Protector().Protect(settings.*item.text);
    case Kind::Rect: {
        const UserSettings::Rect& r = settings.CAPRECT;
        char text[64];
        std::snprintf(text, sizeof text, "{%d,%d,%d,%d}", r.left, r.top, r.right, r.bottom);
        return text;
    }
    case Kind::Flag:
        return settings.*item.number != 0 ? "TRUE" : "FALSE";
    case Kind::Number:
        return std::to_string(settings.*item.number);
    }
    return {};
}

void WriteItems(const UserSettings& settings, XMLElement* root, const Item* begin,
                const Item* end) {
    for (const Item* item = begin; item != end; ++item) {
        root->InsertNewChildElement(item->name)->SetText(ItemText(settings, *item).c_str());
    }
}

void WriteList(XMLElement* root, const char* name, const char* childName,
               const std::vector<std::string>& entries) {
    XMLElement* list = root->InsertNewChildElement(name);
    for (const std::string& entry : entries) {
        list->InsertNewChildElement(childName)->SetText(entry.c_str());
    }
}

} // namespace

UserSettings::UserSettings(const IDesktopMetrics& desktop, const std::string& recordFolder)
    : RECORDPATH(recordFolder) {
    MakeDirs(RECORDPATH); // a failure keeps the path as it is
    BuildResolutionLists(desktop);
}

void UserSettings::LoadSettings(const std::string& path) {
    std::string bytes;
    if (ReadFileBounded(path, kMaxFileBytes, bytes)) {
        LoadSettingsText(bytes);
    }
}

void UserSettings::LoadSettingsText(const std::string& xml) {
    tinyxml2::XMLDocument document;
    if (xml.empty() || document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
        return;
    }
    const XMLElement* root = document.FirstChildElement();
    if (root == nullptr) {
        return;
    }
    ElementCursor cursor(root);
    ReadItems(*this, cursor, std::begin(kLeadingItems), std::end(kLeadingItems));
    const XMLElement* fileList = cursor.Find("FILELIST");
    if (fileList == nullptr) {
        return; // the rest of the file is not read, and the list is not pruned
    }
    FILELIST = ReadList(fileList, "FILE");
    if (const XMLElement* resolutions = cursor.Find("Resolution")) {
        OutputResolutionList = ReadList(resolutions, "Element");
    }
    ReadItems(*this, cursor, std::begin(kTrailingItems), std::end(kTrailingItems));
    PruneFileList();
}

bool UserSettings::SaveSettings(const std::string& path) const {
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration());
    XMLElement* root = document.NewElement("USERINFO");
    document.InsertEndChild(root);
    WriteItems(*this, root, std::begin(kLeadingItems), std::end(kLeadingItems));
    WriteList(root, "FILELIST", "FILE", FILELIST);
    WriteList(root, "Resolution", "Element", OutputResolutionList);
    WriteItems(*this, root, std::begin(kTrailingItems), std::end(kTrailingItems));
    tinyxml2::XMLPrinter printer; // the default, non-compact layout
    document.Print(&printer);
    // It holds the remembered password: the user's alone, whatever mode it had.
    if (!WriteOwnerOnlyFileAtomically(path, std::string(printer.CStr(), printer.CStrSize() - 1))) {
        std::fprintf(stderr, "zelcast: the settings could not be saved to %s; the file keeps "
                             "what it had\n", path.c_str());
        return false;
    }
    return true;
}

void UserSettings::PruneFileList() {
    std::erase_if(FILELIST, [](const std::string& entry) { return !PathExists(entry); });
}

void UserSettings::SetAccount(const std::string& account, const std::string& password,
                              const std::string& roomId) {
    USERID = account;
    USERPWD = password;
    ROOMID = roomId;
}

void UserSettings::BuildResolutionLists(const IDesktopMetrics& desktop) {
    std::vector<std::string> outputs = BuiltInOutputResolutionList();
    OutputResolutionList.insert(OutputResolutionList.end(), outputs.begin(), outputs.end());
    CaptureSizeList = BuildCaptureSizeList(desktop.VirtualDesktopSize());
}

int UserSettings::MakeDirs(std::string& path) {
    if (path.empty()) {
        return -1;
    }
    const bool endsWithSeparator = path.back() == '/' || path.back() == '\\';
    // Position path.size() stands for the separator assumed after a last part without one.
    for (std::size_t at = 0; at <= path.size(); ++at) {
        bool separator =
            at < path.size() ? (path[at] == '/' || path[at] == '\\') : !endsWithSeparator;
        if (!separator) {
            continue;
        }
        std::string prefix = path.substr(0, at);
        // An empty prefix is the root of an absolute path, which exists.
        if (!prefix.empty() && !PathExists(prefix) && !MakeDirectory(prefix)) {
            return -1;
        }
        if (at < path.size()) {
            path[at] = '/';
        }
    }
    return 0;
}

UserSettings& TheUserSettings() {
    static UserSettings settings(CXcbDesktopMetrics(), RecordingsDir());
    return settings;
}

std::string UserConfigPath() {
    return FilesDir() + "/user_config.xml";
}
