#pragma once

// Where one broadcast goes: an RTMP server ("rtmp://host[:port]", port 1935), RTMP over TLS
// ("rtmps://host[:port]", port 443, the certificate always verified) or an SRT listener
// ("srt://host:port?streamid=...&passphrase=...&latency=MS", MPEG-TS over SRT). The stream
// id and passphrase are secrets: they go to the connection as options, never into a URL,
// a log line or a message.

#include <cstdint>
#include <optional>
#include <string>

struct AVDictionary;

namespace rtmpcastrel {

struct PublishTarget {
    enum class Kind { Rtmp, Rtmps, Srt };

    Kind kind = Kind::Rtmp;
    std::string host; // name or address (IPv6 without brackets)
    int32_t port = 1935;
    std::string path;       // rtmp, rtmps: what follows the host, without its outer "/"s
    std::string streamId;   // srt: the listener's stream id ("" for none)
    std::string passphrase; // srt: 10 to 79 characters, "" for no encryption
    int32_t latencyMs = -1; // srt: -1 for the library's default

    // nullopt with a message in *error (naming no secret) when the URL is unusable.
    static std::optional<PublishTarget> Parse(const std::string& url, std::string* error);
    // True for the URLs of a connection, false for a file's path.
    static bool IsNetworkUrl(const std::string& target);

    // The URL to open: rtmp and rtmps add the application and stream; srt carries no option.
    std::string OpenUrl(const std::string& application, const std::string& stream) const;
    // scheme://host:port, for logs and notices.
    std::string Label() const;
    // The container: "flv" for RTMP, "mpegts" for SRT.
    const char* Muxer() const { return kind == Kind::Srt ? "mpegts" : "flv"; }
    // srt: the connection's options (the stream id, passphrase and latency). RTMP's own
    // connection, TLS included, is the guard's (CRtmpGuard).
    void AddOptions(AVDictionary** options) const;
};

} // namespace rtmpcastrel
