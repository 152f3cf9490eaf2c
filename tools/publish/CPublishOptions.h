#pragma once

// Command line of rtmpcastrel-publish.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct PublishOptions {
    std::string url;         // rtmp://HOST[:PORT]/APP, as given
    std::string host;        // rtmp://HOST[:PORT]
    std::string application; // last path element of url
    std::string stream;
    // A second and later --url: further destinations of the same encode, each sent `stream`
    // (an srt:// URL names its own).
    std::vector<std::string> extraUrls;
    bool hasRect = false;
    int32_t left = 0, top = 0, width = 0, height = 0;
    int32_t outWidth = 0, outHeight = 0; // 0: the rectangle's size
    int32_t fps = 30;
    int32_t bitRate = 0;
    int32_t quality = 0;
    int32_t keyInterval = 0;
    int32_t bframes = 0;
    int32_t audioBitRate = 128000;
    std::string mic = "default";
    double seconds = 10;
    int32_t cycles = 1; // broadcasts in a row in one engine, each `seconds` long
    std::string record;
    std::string caFile;   // rtmps: authorities trusted besides the system's store
    int32_t camera = -1;  // index as the engine lists cameras; -1: the screen
    uintptr_t window = 0; // X11 window id or kDesktopChosenWindow; 0: the rectangle
    uint32_t preview = 0; // X11 window the outgoing picture is drawn into; 0: none
    std::string file;     // media file played (and started again at its end)
    bool mix = false;     // desktop sound mixed in
    bool noiseSuppression = false;
    bool listDevices = false;
    bool help = false;
};

// Parses argv; on failure returns nullopt with the reason in *error.
std::optional<PublishOptions> ParsePublishOptions(const std::vector<std::string>& args,
                                                  std::string* error);
const char* PublishUsage();
