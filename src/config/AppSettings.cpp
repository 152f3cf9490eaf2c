/*
 * Reads the deployment's settings from layered ini files into one set of values and hands out
 * copies of them under a lock. Reload keeps a fixed order: the files folder is applied first,
 * because the layered reader builds its paths from it, then the values are read, the code page is
 * applied and the new set replaces the old one. The login URL is not part of that set: it is
 * looked up in its own file at each call.
 */
#include "config/AppSettings.h"

#include "config/IniFile.h"
#include "net/TextHelpers.h"
#include "platform/AppPaths.h"

#include <cctype>
#include <cstdio>
#include <sys/stat.h>

namespace {

constexpr const char* kSettingsFileName = "/zelcast.ini";
constexpr const char* kLoginUrlFileName = "/HtmlURL.ini";
constexpr std::size_t kMaxLoginUrlBytes = 259;

// The value from the files folder's file of that name, else from the deployment's (beside the
// program, or /etc/zelcast when installed), else the built-in value.
class LayeredIni {
public:
    // Both paths are fixed here, so an object made before the files folder setting is applied
    // would go on reading the old folder.
    explicit LayeredIni(const char* fileName = kSettingsFileName)
        : m_filesIni(FilesDir() + fileName), m_programIni(DeploymentDir() + fileName) {}

    // The deployment's answer becomes the default for the files folder's lookup, so the files
    // folder wins: "a" in the first and "b" in the second give "b", and without the second "a"
    // remains.
    std::string Text(const char* section, const char* key, const std::string& builtIn) const {
        std::string fallback = GetPrivateProfileString(section, key, builtIn, m_programIni);
        return GetPrivateProfileString(section, key, fallback, m_filesIni);
    }

    // Time-outs and limits: a missing, zero or unreadable value takes the built-in one (0 would
    // mean "wait for ever" to the HTTP library).
    int PositiveInt(const char* section, const char* key, int builtIn) const {
        // A zero in the files folder's file leads to the built-in value, not to the deployment's:
        // with 5000 in the deployment's file, 0 in the files folder's and 10000 built in, the
        // result is 10000.
        int fallback = GetPrivateProfileInt(section, key, builtIn, m_programIni);
        int value =
            GetPrivateProfileInt(section, key, fallback > 0 ? fallback : builtIn, m_filesIni);
        return value > 0 ? value : builtIn;
    }

    // Secrets belong in a file only its owner reads (chmod 600).
    void WarnIfOthersCanRead(const char* what) const {
        // The mask 077 covers the group's and the others' permission bits: mode 0640 warns, 0600
        // does not. A file that cannot be examined is passed over, and a warning does not stop its
        // values from being used.
        for (const std::string& path : {m_programIni, m_filesIni}) {
            struct stat info {};
            if (stat(path.c_str(), &info) == 0 && (info.st_mode & 077) != 0) {
                std::fprintf(stderr, "zelcast: %s holds %s and others can read it: chmod 600\n",
                             path.c_str(), what);
            }
        }
    }

private:
    std::string m_filesIni;
    std::string m_programIni;
};

// The files folder setting can only come from beside the program: the other file lives in
// the folder it names. A relative folder is taken from the program folder.
void ApplyFilesDirSetting() {
    std::string programDir = ProgramDir();
    std::string folder =
        GetPrivateProfileString("Paths", "FilesDir", "", programDir + kSettingsFileName);
    // With the program in /opt/z, "data" becomes "/opt/z/data". An empty setting is passed on as
    // it is, since joining it would name the program folder itself.
    if (!folder.empty() && folder.front() != '/') {
        folder = programDir + "/" + folder;
    }
    SetFilesDirSetting(folder);
}

std::string LowerCase(std::string text) {
    for (char& c : text) {
        // tolower is undefined for negative values other than EOF, and a plain char above 127 may
        // be negative, hence the step through unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::vector<ExtraDestination> ReadExtraDestinations(const LayeredIni& ini) {
    std::vector<ExtraDestination> extras;
    // Keys run from Extra1 to the maximum and gaps are allowed: Extra3 counts even when Extra1 and
    // Extra2 are missing. An entry that does not parse leaves out only itself.
    for (int i = 1; i <= ExtraDestination::kMaxCount; ++i) {
        const std::string key = "Extra" + std::to_string(i);
        const std::string value = ini.Text("Destinations", key.c_str(), "");
        ExtraDestination extra;
        std::string problem;
        if (value.empty()) {
            continue;
        }
        if (ExtraDestination::Parse(value, &extra, &problem)) {
            extras.push_back(extra);
        } else {
            std::fprintf(stderr, "zelcast: [Destinations] %s left out: %s\n", key.c_str(),
                         problem.c_str());
        }
    }
    // Checked only once an entry was accepted, so files without a usable destination raise no
    // warning here.
    if (!extras.empty()) {
        ini.WarnIfOthersCanRead("stream keys");
    }
    return extras;
}

void ApplyAnsiCodePage(const std::string& codePage) {
    if (!SetAnsiCodePage(codePage)) {
        std::fprintf(stderr, "zelcast: unknown AnsiCodePage \"%s\", using the locale's\n",
                     codePage.c_str());
        SetAnsiCodePage("");
    }
}

} // namespace

AppSettings& AppSettings::Instance() {
    // Built at the first call, and only once even if several threads arrive together. The
    // constructor runs Reload, so that first call also reads the files and applies the files
    // folder and the code page; start-up code calls it for this effect alone.
    static AppSettings settings;
    return settings;
}

AppSettings::AppSettings() {
    Reload();
}

void AppSettings::Reload() {
    ApplyFilesDirSetting();
    // Read into a local set, so other threads keep getting the old values meanwhile and none of
    // them waits for file access; the lock covers only the replacement.
    Values values = ReadValues();
    ApplyAnsiCodePage(values.ansiCodePage);
    std::lock_guard guard(m_lock);
    m_values = std::move(values);
}

// Being static, it cannot touch m_values, which lets Reload run it without the lock. The reader is
// made here, after the files folder has been applied.
AppSettings::Values AppSettings::ReadValues() {
    LayeredIni ini;
    Values values;
    values.loginHost = ini.Text("Endpoints", "LoginHost", "127.0.0.1:8780");
    values.collectionBaseUrl = ini.Text("Endpoints", "CollectionBaseUrl", "http://127.0.0.1:8780");
    values.mqttBrokerUrl = ini.Text("Endpoints", "MqttBrokerUrl", "tcp://127.0.0.1:1883");
    values.mqttUserName = ini.Text("Endpoints", "MqttUserName", "");
    values.mqttPassword = ini.Text("Endpoints", "MqttPassword", "");
    values.crashUploadUrl =
        ini.Text("Endpoints", "CrashUploadUrl", "http://127.0.0.1:8780/vexor/media/bengkui.php");
    values.publishHost = ini.Text("Endpoints", "PublishHost", "127.0.0.1:1935");
    values.publishApplication = ini.Text("Endpoints", "PublishApplication", "live");
    values.publishStream =
        ini.Text("Endpoints", "PublishStream", "5a1c0e3f9b7d4862a4c3e1f0d2b6978c");
    // Lower-cased before the test below, so "RTMPS" is taken as "rtmps".
    values.publishScheme = LowerCase(ini.Text("Endpoints", "PublishScheme", "rtmp"));
    if (values.publishScheme != "rtmp" && values.publishScheme != "rtmps") {
        std::fprintf(stderr, "zelcast: unknown PublishScheme \"%s\": use rtmp or rtmps\n",
                     values.publishScheme.c_str());
    }
    values.httpConnectTimeoutMs = ini.PositiveInt("Http", "ConnectTimeoutMs", 10000);
    values.httpTotalTimeoutMs = ini.PositiveInt("Http", "TotalTimeoutMs", 60000);
    values.httpReplyLimitBytes = ini.PositiveInt("Http", "ReplyLimitBytes", 1024 * 1024);
    values.usageReplyLimitBytes = ini.PositiveInt("Http", "UsageReplyLimitBytes", 64 * 1024);
    values.ansiCodePage = ini.Text("Text", "AnsiCodePage", "");
    values.tlsCaFile = ini.Text("Tls", "CaFile", "");
    values.extraDestinations = ReadExtraDestinations(ini);
    return values;
}

// Here and in the accessors that lock below, the returned copy is made before the guard lets go,
// so a Reload in another thread cannot change it halfway.
std::string AppSettings::LoginHost() const {
    std::lock_guard guard(m_lock);
    return m_values.loginHost;
}

std::string AppSettings::CollectionBaseUrl() const {
    std::lock_guard guard(m_lock);
    return m_values.collectionBaseUrl;
}

std::string AppSettings::MqttBrokerUrl() const {
    std::lock_guard guard(m_lock);
    return m_values.mqttBrokerUrl;
}

std::string AppSettings::MqttUserName() const {
    std::lock_guard guard(m_lock);
    return m_values.mqttUserName;
}

std::string AppSettings::MqttPassword() const {
    std::lock_guard guard(m_lock);
    return m_values.mqttPassword;
}

std::string AppSettings::CrashUploadUrl() const {
    std::lock_guard guard(m_lock);
    return m_values.crashUploadUrl;
}

std::string AppSettings::PublishHost() const {
    std::lock_guard guard(m_lock);
    return m_values.publishHost;
}

std::string AppSettings::PublishApplication() const {
    std::lock_guard guard(m_lock);
    return m_values.publishApplication;
}

std::string AppSettings::PublishScheme() const {
    std::lock_guard guard(m_lock);
    return m_values.publishScheme;
}

std::string AppSettings::PublishStream() const {
    std::lock_guard guard(m_lock);
    return m_values.publishStream;
}

int AppSettings::HttpConnectTimeoutMs() const {
    std::lock_guard guard(m_lock);
    return m_values.httpConnectTimeoutMs;
}

int AppSettings::HttpTotalTimeoutMs() const {
    std::lock_guard guard(m_lock);
    return m_values.httpTotalTimeoutMs;
}

int AppSettings::HttpReplyLimitBytes() const {
    std::lock_guard guard(m_lock);
    return m_values.httpReplyLimitBytes;
}

int AppSettings::UsageReplyLimitBytes() const {
    std::lock_guard guard(m_lock);
    return m_values.usageReplyLimitBytes;
}

// Takes no lock itself: each accessor called here locks m_lock, and a std::mutex must not be
// locked again by the thread that holds it.
HttpTimeouts AppSettings::HttpTimeoutSettings() const {
    return {HttpConnectTimeoutMs(), HttpTotalTimeoutMs(),
            static_cast<std::size_t>(HttpReplyLimitBytes())};
}

std::string AppSettings::AnsiCodePage() const {
    std::lock_guard guard(m_lock);
    return m_values.ansiCodePage;
}

std::string AppSettings::TlsCaFile() const {
    std::lock_guard guard(m_lock);
    return m_values.tlsCaFile;
}

std::vector<ExtraDestination> AppSettings::ExtraDestinations() const {
    std::lock_guard guard(m_lock);
    return m_values.extraDestinations;
}

std::string AppSettings::LoadLoginUrl() const {
    // LoginHost() has released the lock by the time the file is read, so a slow disk holds up no
    // other accessor.
    std::string builtIn = "http://" + LoginHost() + "/dev_wx/wpd/index.php?r=login/ChatBlockAuth";
    // The cut applies to the built-in address as well; a shorter one passes unchanged, and an
    // empty one is fine because substr may start at 0 in any string.
    return LayeredIni(kLoginUrlFileName)
        .Text("PARAMS", "URL", builtIn)
        .substr(0, kMaxLoginUrlBytes);
}
