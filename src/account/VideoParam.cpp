#include "account/VideoParam.h"

#include "config/IniFile.h"
#include "config/NumberText.h"
#include "net/TextHelpers.h"
#include "platform/AppPaths.h"
#include "platform/FileIo.h"

#include <cstdio>
#include <limits>
#include <string>

namespace {

constexpr const char* kVideoSection = "VideoParam";
constexpr const char* kUserSection = "UserConfig";
constexpr std::size_t kMaxTextBytes = 254;
// Account files hold stream keys.
constexpr IniFileAccess kAccountFileAccess = IniFileAccess::OwnerOnly;

// The cut applies to the default as well as to a stored text, and it counts bytes, not characters.
std::string ReadText(const char* section, const char* key, const std::string& path,
                     const std::string& def) {
    return GetPrivateProfileString(section, key, def, path).substr(0, kMaxTextBytes);
}

int ReadInt(const char* key, int def, const std::string& path) {
    return GetPrivateProfileInt(kVideoSection, key, def, path);
}

// The keys of [VideoParam], in the order they are read and written.
struct TextKey {
    const char* name;
    std::string VideoParam::*field;
};

// readDefault stands in for a key missing from an existing file and may differ from the field's
// initial value: VDFPS starts at 5 but is read as 7 when its key is absent.
struct IntKey {
    const char* name;
    int VideoParam::*field;
    int readDefault;
};

const TextKey kTextKeys[] = {
    {"strScheduleSvr", &VideoParam::strScheduleSvr},
    {"strChatUrl", &VideoParam::strChatUrl},
    {"PublishRoomInfo", &VideoParam::PublishRoomInfo},
    {"StrKey", &VideoParam::StrKey},
    {"PubWay", &VideoParam::PubWay},
    {"stream", &VideoParam::stream},
    {"strmqPubUrlPub", &VideoParam::strmqPubUrlPub},
    {"strChatTabName", &VideoParam::strChatTabName},
    {"strDomain", &VideoParam::strDomain},
};

// VDBitRate's reading default is its own current value (marked -1 here).
constexpr int kKeepCurrent = -1;

// A row cannot use -1 as a real default, since LoadFromIni takes it as the mark for keeping the
// current value.
const IntKey kNumberKeys[] = {
    {"ADSampleRate", &VideoParam::ADSampleRate, 44100},
    {"ADChannels", &VideoParam::ADChannels, 2},
    {"ADBitperSample", &VideoParam::ADBitperSample, 16},
    {"ADBitRate", &VideoParam::ADBitRate, 30000},
    {"ADVolume", &VideoParam::ADVolume, 80},
    {"VDWidth", &VideoParam::VDWidth, 640},
    {"VDHeight", &VideoParam::VDHeight, 360},
    {"MaxVDWidth", &VideoParam::MaxVDWidth, 1280},
    {"MaxVDHeight", &VideoParam::MaxVDHeight, 720},
    {"VDFPS", &VideoParam::VDFPS, 7},
    {"VFFPS", &VideoParam::VFFPS, 15},
    {"VCFPS", &VideoParam::VCFPS, 10},
    {"VDBitRate", &VideoParam::VDBitRate, kKeepCurrent},
    {"VFBitRate", &VideoParam::VFBitRate, 500000},
    {"VCBitRate", &VideoParam::VCBitRate, 500000},
    {"VDInterval", &VideoParam::VDInterval, 30},
    {"VDIntervalSencond", &VideoParam::VDIntervalSencond, 3},
    {"BFrameCount", &VideoParam::BFrameCount, 0},
};

// Read after bVBR, each with the default 0.
const IntKey kQualityKeys[] = {
    {"Quality", &VideoParam::Quality, 0},   {"FQuality", &VideoParam::FQuality, 0},
    {"CQuality", &VideoParam::CQuality, 0}, {"VD_QMin", &VideoParam::VD_QMin, 0},
    {"VF_QMin", &VideoParam::VF_QMin, 0},   {"VC_QMin", &VideoParam::VC_QMin, 0},
};

} // namespace

// The conversion needs the ANSI code page, so the settings have to exist before the first record
// is made.
VideoParam::VideoParam() : strChatTabName(Utf8ToAnsi("聊天")) {}

// An existing file replaces every table field, even where it lacks the key: a missing text becomes
// "", the chat tab name included. The path is not remembered for later writes.
bool VideoParam::LoadFromIni(const std::string& path) {
    if (!IsExistingFile(path)) {
        return false;
    }
    for (const TextKey& key : kTextKeys) {
        this->*key.field = ReadText(kVideoSection, key.name, path, "");
    }
    for (const IntKey& key : kNumberKeys) {
        // With both keys missing, a fresh record keeps VDBitRate at 480000, while ADBitRate goes
        // from 0 to 30000.
        int def = key.readDefault == kKeepCurrent ? this->*key.field : key.readDefault;
        this->*key.field = ReadInt(key.name, def, path);
    }
    bVBR = ReadVbrFlag(path);
    for (const IntKey& key : kQualityKeys) {
        this->*key.field = ReadInt(key.name, key.readDefault, path);
    }
    return true;
}

bool VideoParam::SaveToIni(const std::string& path) {
    m_accountFile.Set(path);
    IniKeyValues keys;
    for (const TextKey& key : kTextKeys) {
        keys.emplace_back(key.name, this->*key.field);
    }
    for (const IntKey& key : kNumberKeys) {
        keys.emplace_back(key.name, std::to_string(this->*key.field));
    }
    keys.emplace_back("bVBR", bVBR ? "True" : "False");
    for (const IntKey& key : kQualityKeys) {
        keys.emplace_back(key.name, std::to_string(this->*key.field));
    }
    WritePrivateProfileKeys(kVideoSection, keys, path, kAccountFileAccess);
    return true;
}

namespace {

// A negative largest size would refuse every resolution; the room means no limit by it.
int LargestSize(int value, const std::string& text) {
    if (value >= 0) {
        return value;
    }
    std::fprintf(stderr, "room: largest output resolution \"%s\" is negative; no limit\n",
                 text.c_str());
    return std::numeric_limits<int>::max();
}

} // namespace

void VideoParam::SetMaxOutResolution(const std::string& text) {
    std::size_t star = text.find('*');
    MaxVDWidth = LargestSize(AtoiLike(text.substr(0, star)), text);
    MaxVDHeight =
        LargestSize(AtoiLike(star == std::string::npos ? text : text.substr(star + 1)), text);
}

void VideoParam::SetDomain(const std::string& text) {
    // The empty() test guards front(), which must not be called on an empty string; an empty text
    // is stored as ".".
    strDomain = (!text.empty() && text.front() == '.') ? text : "." + text;
}

// The comparison is case-sensitive beyond the two spellings: "TRUE" gives false, as does a missing
// key.
bool VideoParam::ReadVbrFlag(const std::string& path) {
    std::string flag = GetPrivateProfileString(kVideoSection, "bVBR", "False", path);
    return flag == "True" || flag == "true";
}

std::string VideoParam::DefaultRecordFolder() {
    return RecordingsDir() + "/";
}

bool VideoParam::LoadUntip(const std::string& path) {
    if (!IsExistingFile(path)) {
        return false;
    }
    Untip = GetPrivateProfileInt(kUserSection, "Untip", 0, path);
    return true;
}

bool VideoParam::LoadRecordSettings(const std::string& path) {
    if (!IsExistingFile(path)) {
        // A folder in the file's place, or a file in its folder's: the settings dialog copies
        // this folder into the user's recording folder, which must not become "".
        if (LocalRecordFileName.empty()) {
            LocalRecordFileName = DefaultRecordFolder();
        }
        return false;
    }
    ShowLocalRecord = GetPrivateProfileInt(kUserSection, "ShowLocalRecord", 0, path);
    LocalRecordFileName =
        ReadText(kUserSection, "LocalRecordFileName", path, DefaultRecordFolder());
    return true;
}

bool VideoParam::SaveRecordSettings() {
    const std::string file = AccountFile();
    if (!file.empty()) {
        WritePrivateProfileKeys(kUserSection,
                                {{"ShowLocalRecord", std::to_string(ShowLocalRecord)},
                                 {"LocalRecordFileName", LocalRecordFileName}},
                                file, kAccountFileAccess);
    }
    return true;
}

// For a missing file the result is 0 but the field keeps its value, so the two can differ; after a
// successful read they are equal.
int VideoParam::LoadShowLocalRecord(const std::string& path) {
    if (!IsExistingFile(path)) {
        return 0;
    }
    ShowLocalRecord = GetPrivateProfileInt(kUserSection, "ShowLocalRecord", 0, path);
    return ShowLocalRecord;
}

bool VideoParam::SetShowLocalRecord(int value) {
    ShowLocalRecord = value;
    WriteUserConfigInt("ShowLocalRecord", value);
    return true;
}

bool VideoParam::SetUntip(int value) {
    Untip = value;
    WriteUserConfigInt("Untip", value);
    return true;
}

void VideoParam::WriteUserConfigInt(const char* key, int value) const {
    const std::string file = AccountFile();
    if (!file.empty()) {
        WritePrivateProfileString(kUserSection, key, std::to_string(value), file,
                                  kAccountFileAccess);
    }
}

// Built on the first call, and later calls return the same object, so references to it stay valid
// until static objects are destroyed at exit.
VideoParam& TheVideoParam() {
    static VideoParam record;
    return record;
}
