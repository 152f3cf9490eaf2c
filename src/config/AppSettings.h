#pragma once

#include "config/ExtraDestination.h"
#include "net/HttpTimeouts.h"

#include <mutex>
#include <string>
#include <vector>

// The deployment's settings: the endpoints of the services the program talks to, the folder
// for its files, the narrow code page and the HTTP time-outs. Read from "zelcast.ini":
// first the one in the files folder, then the one beside the program (a deployment's
// defaults), then the built-in values, which point at the project's local peers on
// 127.0.0.1. Sections and keys:
//   [Paths]     FilesDir (only read from the file beside the program)
//   [Endpoints] LoginHost, CollectionBaseUrl, MqttBrokerUrl, MqttUserName, MqttPassword,
//               CrashUploadUrl, PublishHost, PublishApplication, PublishStream,
//               PublishScheme ("rtmp" or "rtmps": for a publish host that names no scheme)
//   [Http]      ConnectTimeoutMs, TotalTimeoutMs, ReplyLimitBytes (a text reply's body, the
//               login's included), UsageReplyLimitBytes (the collection service's answer)
//   [Text]      AnsiCodePage
//   [Destinations] Extra1 .. Extra8: further destinations of every broadcast (ExtraDestination)
//   [Tls]       CaFile: a PEM file of further certificate authorities, trusted besides the
//               system's store by the https:// requests and the rtmps:// publication
// Accessors return copies and may be called from any thread.
class AppSettings {
public:
    static AppSettings& Instance();

    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;

    // Reads the files again (the files folder setting first) and applies the files folder and
    // the ANSI code page to the platform and text helpers.
    void Reload();

    std::string LoginHost() const;            // "127.0.0.1:8780"
    std::string CollectionBaseUrl() const;    // "http://127.0.0.1:8780"
    std::string MqttBrokerUrl() const;        // "tcp://127.0.0.1:1883"
    std::string MqttUserName() const;         // ""
    std::string MqttPassword() const;         // ""
    std::string CrashUploadUrl() const;       // "http://127.0.0.1:8780/vexor/media/bengkui.php"
    std::string PublishHost() const;          // "127.0.0.1:1935"
    std::string PublishApplication() const;   // "live"
    std::string PublishStream() const;        // 32 lowercase hexadecimal digits
    // "rtmp"; "rtmps" asks for TLS. Read in lower case; another value is kept (the publication
    // then fails: never a quiet fall-back to plain RTMP) and named on standard error.
    std::string PublishScheme() const;
    int HttpConnectTimeoutMs() const;         // 10000
    int HttpTotalTimeoutMs() const;           // 60000
    int HttpReplyLimitBytes() const;          // 1048576
    int UsageReplyLimitBytes() const;         // 65536
    HttpTimeouts HttpTimeoutSettings() const; // the three above, for an HTTP client
    std::string AnsiCodePage() const;         // "" = the locale's charset
    std::string TlsCaFile() const;            // "" = the system's store alone
    // The usable [Destinations] entries in key order; the others are named on standard error.
    std::vector<ExtraDestination> ExtraDestinations() const;

    // The base URL of the login request: [PARAMS] URL of HtmlURL.ini, read at each call and
    // layered as zelcast.ini (the files folder's, then the one beside the program), at most
    // 259 bytes; without it "http://" + LoginHost() +
    // "/dev_wx/wpd/index.php?r=login/ChatBlockAuth".
    std::string LoadLoginUrl() const;

private:
    struct Values {
        std::string loginHost;
        std::string collectionBaseUrl;
        std::string mqttBrokerUrl;
        std::string mqttUserName;
        std::string mqttPassword;
        std::string crashUploadUrl;
        std::string publishHost;
        std::string publishApplication;
        std::string publishStream;
        std::string publishScheme;
        int httpConnectTimeoutMs = 0;
        int httpTotalTimeoutMs = 0;
        int httpReplyLimitBytes = 0;
        int usageReplyLimitBytes = 0;
        std::string ansiCodePage;
        std::string tlsCaFile;
        std::vector<ExtraDestination> extraDestinations;
    };

    AppSettings();
    static Values ReadValues();

    mutable std::mutex m_lock;
    Values m_values;
};
