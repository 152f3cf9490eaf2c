// rtmpcastrel-publish: loads libRtmpCastrel.so and publishes the screen and a microphone
// through the engine interface, printing what the engine reports.

#include "CConsoleNotify.h"
#include "CPublishOptions.h"
#include "platform/AppPaths.h"
#include "platform/ProcessMetrics.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <json/json.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// SIGINT or SIGTERM: stop early, as when the time is up.
std::atomic<bool> g_interrupted{false};

// Stores one atomic flag and leaves all stopping to the loops that poll it, since a signal handler
// may do very little safely.
void OnInterrupt(int) {
    g_interrupted = true;
}

// Waits until the broadcast ends by itself, the time is up or the user interrupts; true
// when it ended by itself.
bool WaitForEndOrTime(CConsoleNotify& notify, std::chrono::steady_clock::time_point until) {
    while (!g_interrupted && std::chrono::steady_clock::now() < until) {
        // The handler cannot wake WaitForEnd, so the wait is cut into slices of at most 100 ms and
        // the flag is looked at between them. With 250 ms left the slices are about 100, 100 and
        // 50 ms, so the deadline is not overshot by a full slice.
        const auto slice =
            std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
        if (notify.WaitForEnd(slice)) {
            return true;
        }
    }
    return false;
}

// One broadcast of `seconds` (or until it ends by itself or the user interrupts).
void Broadcast(IRtmpPublishManager& engine, CConsoleNotify& notify, double seconds) {
    // Taken before Start, so the time Start itself needs counts towards `seconds`.
    const auto start = std::chrono::steady_clock::now();
    engine.Start();
    // Whole milliseconds: 2.5 becomes 2500, and anything finer is cut off.
    const auto until = start + std::chrono::milliseconds(int64_t(seconds * 1000));
    // Stop is called only for a broadcast still running; one that ended by itself needs neither
    // Stop nor the second wait.
    if (!WaitForEndOrTime(notify, until)) {
        engine.Stop();
        // Gives the engine up to five seconds to report the end after Stop. The result is ignored,
        // so a missing report delays the program but cannot hang it here.
        notify.WaitForEnd(std::chrono::steady_clock::now() + std::chrono::seconds(5));
    }
}

// ../lib beside the program first, then the installed private library folder, then the
// system's library path. Bound lazily, as the
// program does (platform's LoadLibrarySymbol): binding the symbols of its 150 libraries up
// front would cost a tenth of the way to a live stream.
void* LoadEngine() {
    for (const std::string& dir : {ProgramDir() + "/../lib", InstalledEngineDir()}) {
        if (void* handle = dlopen((dir + "/libRtmpCastrel.so").c_str(), RTLD_LAZY)) {
            return handle;
        }
    }
    // A name without a slash makes dlopen search the system's library path. If this fails too, its
    // message is the one main prints through dlerror.
    return dlopen("libRtmpCastrel.so", RTLD_LAZY);
}

// UTF-16 to UTF-8, up to the terminating zero; null gives an empty string.
std::string ToUtf8(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text) {
        char32_t c = *text;
        // Reading text[1] stays inside the string, because *text is not the terminator. D83D DE00
        // gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as F0 9F 98 80.
        if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[1]) - 0xDC00);
            // Steps over the low half, which the loop would otherwise encode again as a character
            // of its own.
            ++text;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // Example: U+00E9 gives C3 A9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Selects the microphone named on the command line; false when it is not listed.
bool SelectMicrophone(IRtmpPublishManager& engine, const std::string& mic) {
    // Leaves the engine's own selection untouched.
    if (mic == "default") {
        return true;
    }
    if (mic == "none") {
        return engine.SelectAudioDevice(-1);
    }
    const char16_t** names = nullptr;
    int32_t count = 0;
    engine.GetAudioDevices(&names, &count);
    for (int32_t i = 0; i < count; ++i) {
        // The match is exact, case included, and the first of several equal names wins.
        if (ToUtf8(names[i]) == mic) {
            return engine.SelectAudioDevice(i);
        }
    }
    std::fprintf(stderr, "rtmpcastrel-publish: no microphone named \"%s\"; listed:\n", mic.c_str());
    for (int32_t i = 0; i < count; ++i) {
        std::fprintf(stderr, "  %s\n", ToUtf8(names[i]).c_str());
    }
    return false;
}

// The numbers printed are the engine's own list positions; the camera number is what
// PublishOptions::camera takes.
int ListDevices(IRtmpPublishManager& engine) {
    const char16_t** names = nullptr;
    int32_t count = 0;
    engine.GetVideoDevices(&names, &count);
    for (int32_t i = 0; i < count; ++i) {
        std::printf("camera %d: %s\n", i, ToUtf8(names[i]).c_str());
    }
    engine.GetAudioDevices(&names, &count);
    for (int32_t i = 0; i < count; ++i) {
        std::printf("microphone %d: %s\n", i, ToUtf8(names[i]).c_str());
    }
    return 0;
}

// As the main window does: the camera or file goes on once the broadcast is live, and a
// file starts again each time it ends.
void SetSourceReactions(CConsoleNotify& notify, IRtmpPublishManager& engine,
                        const PublishOptions& o) {
    // Without a given interval, three times the frame rate: 30 fps gives 90. Configure passes
    // o.keyInterval on as it is, 0 included.
    const int32_t keyInterval = o.keyInterval > 0 ? o.keyInterval : o.fps * 3;
    // The engine and the options are captured by reference, so both must outlive the last
    // reaction; keyInterval and playFile are locals here and therefore copied.
    auto playFile = [&engine, &o, keyInterval] {
        if (!engine.PlayFile(o.file.c_str(), o.fps, keyInterval)) {
            std::printf("rtmpcastrel-publish: cannot play %s\n", o.file.c_str());
            std::fflush(stdout);
        }
    };
    notify.SetReactions(
        [&engine, &o, keyInterval, playFile](const std::string& status) {
            if (status != "NetStream.Publish.Start") {
                return;
            }
            // A camera takes precedence when a file is given as well.
            if (o.camera >= 0) {
                engine.SwitchToCamera(o.camera, o.fps, keyInterval);
            } else if (!o.file.empty()) {
                playFile();
            }
        },
        [&o, playFile](const std::string& event) {
            if (!o.file.empty() && event.find("OnMtvCapturePlayComplete") != std::string::npos) {
                playFile();
            }
        });
}

// False when the engine refuses the further destinations.
bool Configure(IRtmpPublishManager& engine, const PublishOptions& o) {
    char buffer[1024] = {};
    // All commands below share this reply buffer. Its text is not read; only the result of the
    // destinations command decides anything.
    char* reply = buffer;
    const std::string bframes =
        "{\"cmd\":\"SetBframeCount\",\"params\":{\"BframeCount\":" + std::to_string(o.bframes) +
        "}}";
    engine.SendCommand(bframes.c_str(), &reply);
    const std::string quality =
        "{\"cmd\":\"SetVBRQuality\",\"params\":{\"Quality\":" + std::to_string(o.quality) + "}}";
    engine.SendCommand(quality.c_str(), &reply);
    if (!o.caFile.empty()) {
        // Built with JsonCpp rather than by joining strings, so quotes and backslashes in the path
        // are escaped.
        Json::Value trust;
        trust["cmd"] = "SetTlsCaFile";
        trust["params"]["path"] = o.caFile;
        engine.SendCommand(Json::writeString(Json::StreamWriterBuilder(), trust).c_str(), &reply);
    }
    if (!o.extraUrls.empty()) {
        Json::Value extras;
        extras["cmd"] = "SetExtraDestinations";
        // `list` refers to the array inside `extras`, so the appends below fill the document
        // itself.
        Json::Value& list = extras["params"]["destinations"] = Json::Value(Json::arrayValue);
        for (const std::string& url : o.extraUrls) {
            Json::Value entry;
            entry["url"] = url;
            entry["stream"] = o.stream;
            list.append(entry);
        }
        if (!engine.SendCommand(Json::writeString(Json::StreamWriterBuilder(), extras).c_str(),
                                &reply)) {
            std::fprintf(stderr, "rtmpcastrel-publish: the further destinations were refused\n");
            return false;
        }
    }
    if (o.hasRect) {
        // Size comes first, then position.
        engine.SetCaptureRect(0, o.width, o.height, o.left, o.top);
    }
    const int32_t outWidth = o.outWidth ? o.outWidth : o.width;
    const int32_t outHeight = o.outHeight ? o.outHeight : o.height;
    engine.SetAudioParams(44100, 2, 16, o.audioBitRate, 100, false);
    engine.SetVolumeMagnify(20, 3);
    engine.SetVideoParams(outWidth, outHeight, o.fps, o.bitRate, o.preview, o.keyInterval);
    // A bit rate overrides the quality: 2000000 with quality 80 is sent as (2000000, 0), while bit
    // rate 0 is sent as (0, 80).
    engine.SetVideoRate(o.bitRate, o.bitRate > 0 ? 0 : o.quality);
    engine.SetPublishUrl(o.host.c_str(), o.application.c_str(), o.stream.c_str());
    if (o.window) {
        engine.SetCaptureWindow(o.window);
    }
    engine.EnableAudioMix(o.mix);
    engine.EnableNoiseSuppression(o.noiseSuppression);
    return true;
}

void PrintSummary(IRtmpPublishManager& engine, bool published) {
    // Zero-filled, so the summary prints an empty text if nothing is written here.
    char buffer[1024] = {};
    char* reply = buffer;
    engine.SendCommand("{\"cmd\":\"GetStatistics\",\"params\":{}}", &reply);
    std::printf("summary: published=%s %s\n", published ? "yes" : "no", buffer);
    std::fflush(stdout);
}

} // namespace

// Exit codes: 0 when something was published or for help and device listing, 1 when nothing was
// published, 2 when setup failed.
int main(int argc, char** argv) {
    std::string error;
    const auto options =
        ParsePublishOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
    if (!options) {
        std::fprintf(stderr, "rtmpcastrel-publish: %s\n%s", error.c_str(), PublishUsage());
        return 2;
    }
    // Answered before the library is loaded, so help works without the engine.
    if (options->help) {
        std::fputs(PublishUsage(), stdout);
        return 0;
    }
    void* library = LoadEngine();
    auto create = library ? reinterpret_cast<CreateRtmpPublishManagerFn>(
                                dlsym(library, kCreateRtmpPublishManagerSymbol))
                          : nullptr;
    // Covers both a library that did not load and one without the factory symbol; dlerror tells
    // which.
    if (!create) {
        std::fprintf(stderr, "rtmpcastrel-publish: cannot load libRtmpCastrel.so: %s\n", dlerror());
        return 2;
    }
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    // Declared before the engine is created and destroyed when main returns, so it outlives the
    // engine, which is given its address.
    CConsoleNotify notify;
    IRtmpPublishManager* engine = create(&notify);
    if (!engine) {
        std::fprintf(stderr, "rtmpcastrel-publish: the engine could not be created\n");
        return 2;
    }
    if (options->listDevices) {
        const int status = ListDevices(*engine);
        engine->Release();
        return status;
    }
    if (!SelectMicrophone(*engine, options->mic)) {
        engine->Release();
        return 2;
    }
    if (!Configure(*engine, *options)) {
        engine->Release();
        return 2;
    }
    // Set before the first Start, so that the first live status already finds its reaction.
    SetSourceReactions(notify, *engine, *options);
    if (!options->record.empty()) {
        engine->SetRecordFile(options->record.c_str());
        // A failure is only reported; the broadcast goes on.
        if (!engine->EnableRecord(true)) {
            std::fprintf(stderr, "rtmpcastrel-publish: cannot record to %s\n",
                         options->record.c_str());
        }
    }
    // A signal during setup leaves this loop unentered; one during a broadcast ends that broadcast
    // and starts no other.
    for (int32_t cycle = 1; cycle <= options->cycles && !g_interrupted; ++cycle) {
        notify.NextBroadcast();
        Broadcast(*engine, notify, options->seconds);
        if (options->cycles > 1) {
            uint64_t resident = 0;
            ReadResidentBytes(resident);
            std::printf("rtmpcastrel-publish: after broadcast %d resident %llu KiB\n", cycle,
                        static_cast<unsigned long long>(resident / 1024));
            std::fflush(stdout);
        }
    }
    const bool published = notify.Published();
    // The statistics come from the engine, so this must precede Release.
    PrintSummary(*engine, published);
    engine->Release();
    return published ? 0 : 1;
}
