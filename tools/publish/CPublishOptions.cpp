/*
 * Turns the publishing tool's command line into a PublishOptions value, or into an error text when
 * an argument cannot be used. ParsePublishOptions goes through the arguments once, left to right,
 * and passes numbers, lists, URLs and files to small helpers that answer false on bad input. The
 * option branches only set a flag; one shared check after them words the refusal and stops the
 * parse. Results gather in a local object that is returned only on success, so a caller never sees
 * half-read options. Nothing is kept between calls.
 */
#include "CPublishOptions.h"

#include "publish/IRtmpPublishManager.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Far above any encoder's rate, and small enough that key-frame arithmetic cannot overflow.
constexpr int32_t kMaxFps = 1000;

// Accepts a whole number from 0 to 2000000000, which always fits int32_t. The text must be used up
// to its end, so "30" passes and "30x" fails. A number too large for long comes back from strtol
// as LONG_MAX, which is above the limit too. On failure *out keeps its old value.
bool ParseInt(const std::string& text, int32_t* out) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0 || value > 2000000000L) {
        return false;
    }
    *out = static_cast<int32_t>(value);
    return true;
}

// Appends to *out as it goes, so values before a bad part stay there after a false return; the
// caller must drop the list then. "1280x720" split at 'x' gives 1280 and 720.
bool ParseList(const std::string& text, char separator, std::vector<int32_t>* out) {
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        int32_t value = 0;
        // For the last part end is npos, and the huge count that results is cut by substr to what
        // remains. An empty part, as in "1,,2" or after a trailing separator, is refused by
        // ParseInt.
        if (!ParseInt(text.substr(start, end - start), &value)) {
            return false;
        }
        out->push_back(value);
        if (end == std::string::npos) {
            return true;
        }
        start = end + 1;
    }
}

bool SplitUrl(PublishOptions* o) {
    // rfind with position 0 can match only at the very start, so this is a prefix test that does
    // not search the rest of the URL.
    if (o->url.rfind("srt://", 0) == 0) {
        o->host = o->url; // the engine reads it; it names its own stream
        o->application.clear();
        return true;
    }
    const std::string scheme = o->url.rfind("rtmps://", 0) == 0 ? "rtmps://" : "rtmp://";
    if (o->url.compare(0, scheme.size(), scheme) != 0) {
        return false;
    }
    std::string rest = o->url.substr(scheme.size());
    // Trailing slashes go first; otherwise the last path element would be empty.
    while (!rest.empty() && rest.back() == '/') {
        rest.pop_back();
    }
    const size_t slash = rest.rfind('/');
    // No slash means there is no application, and a slash at position 0 means there is no host.
    if (slash == std::string::npos || slash == 0 || slash + 1 == rest.size()) {
        return false;
    }
    // The host ends at the first slash while the application starts after the last one. The scheme
    // stays in front of the host, so rtmp and rtmps remain distinguishable.
    o->host = scheme + rest.substr(0, rest.find('/'));
    o->application = rest.substr(slash + 1);
    return true;
}

// The first line of a file: a secret stays off the command line, where every user sees it.
bool ReadFirstLine(const std::string& path, std::string* out) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        return false;
    }
    char line[4096] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    *out = line;
    // fgets keeps the line end, and a file with CRLF endings leaves a '\r' as well; either would
    // become part of the URL or stream name.
    while (!out->empty() && (out->back() == '\n' || out->back() == '\r')) {
        out->pop_back();
    }
    return read && !out->empty();
}

} // namespace

// The limits quoted in this text are plain literals: "1 to 1000" for --fps repeats kMaxFps, so
// change both together.
const char* PublishUsage() {
    return "usage: rtmpcastrel-publish --url rtmp://HOST[:PORT]/APP --stream NAME [options]\n"
           "Publishes the screen and a microphone over RTMP with the Zelcast engine.\n"
           "  --url rtmp://HOST[:PORT]/APP  server and application (the last path element);\n"
           "                       rtmps:// for RTMP over TLS (port 443 unless given)\n"
           "  --url srt://HOST:PORT[?streamid=ID&passphrase=P&latency=MS]  MPEG-TS over SRT\n"
           "                       (--stream is not needed)\n"
           "                       Another --url adds a destination fed by the same encode,\n"
           "                       with its own queue and reconnection (up to 8 more)\n"
           "  --ca-file FILE       certificate authorities (PEM) trusted besides the\n"
           "                       system's store for rtmps://\n"
           "  --stream NAME        stream name\n"
           "  --url-file FILE, --stream-file FILE  the same, read from the file's first line:\n"
           "                       keys and passphrases stay off the command line\n"
           "  --rect X,Y,W,H       screen rectangle (default: the whole screen)\n"
           "  --size WxH           output size (default: the rectangle's size)\n"
           "  --fps N              frames per second, 1 to 1000 (default 30)\n"
           "  --bitrate BPS        constant video bit rate in bit/s\n"
           "  --quality Q          variable rate by quality: x264 CRF 1..51, lower is better\n"
           "                       (neither: a default rate of 0.1 bit per pixel)\n"
           "  --keyint N           key-frame interval in frames (default 3 seconds)\n"
           "  --bframes N          B-frames 0..4 (default 0)\n"
           "  --audio-bitrate BPS  AAC bit rate (default 128000)\n"
           "  --mic NAME           microphone as the engine lists it, 'default' or 'none'\n"
           "  --seconds N          how long to publish (default 10; decimals allowed);\n"
           "                       Ctrl+C (SIGINT) or SIGTERM stops earlier\n"
           "  --cycles N           N broadcasts in a row, each --seconds long, printing the\n"
           "                       resident memory after each (default 1)\n"
           "  --record FILE.flv    record the stream to a local FLV file as well\n"
           "  --camera INDEX       broadcast a camera (index as --list-devices lists it)\n"
           "  --window XID         capture one X11 window (decimal or 0x hexadecimal);\n"
           "  --window desktop     the window chosen in the desktop's own chooser (Wayland)\n"
           "  --file PATH          broadcast a media file, started again when it ends\n"
           "  --preview XID        draw the outgoing picture into this X11 window\n"
           "  --mix                mix the computer's own sound with the microphone\n"
           "  --ns                 noise suppression on the microphone\n"
           "  --list-devices       print the cameras and microphones and exit\n"
           "  --help               this text\n"
           "Prints every status string and event text as it arrives, then a summary line\n"
           "(\"destinations\" there: the further destinations' frames and reconnections).\n"
           "Exit status: 0 published, 1 could not publish, 2 bad command line or no engine.\n";
}

// On nullopt *error holds the reason; on success it is left untouched. When an option with a
// single value is repeated, the last one wins, while --url adds destinations.
std::optional<PublishOptions> ParsePublishOptions(const std::vector<std::string>& args,
                                                  std::string* error) {
    PublishOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        // Returns at once, so later arguments are not looked at and the URL and stream are not
        // demanded. A bad argument before it is still reported first.
        if (name == "--help" || name == "-h") {
            o.help = true;
            return o;
        }
        if (name == "--list-devices") {
            o.listDevices = true;
            return o;
        }
        // Options without a value must be handled above the next check, which takes the following
        // argument as the value.
        if (name == "--mix" || name == "--ns") {
            (name == "--mix" ? o.mix : o.noiseSuppression) = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            *error = "missing value for " + name;
            return std::nullopt;
        }
        // The value is taken as it stands, even if it begins with dashes: "--stream --mix" names
        // the stream "--mix".
        const std::string& value = args[++i];
        bool ok = true;
        std::vector<int32_t> numbers;
        if (name == "--url" || name == "--url-file") {
            // Parsed into a scratch object so that a further URL is checked by SplitUrl without
            // overwriting the first destination's host and application. Only the text of further
            // URLs is kept.
            PublishOptions destination;
            ok = name == "--url" ? !(destination.url = value).empty()
                                 : ReadFirstLine(value, &destination.url);
            ok = ok && SplitUrl(&destination);
            if (ok && o.url.empty()) {
                o.url = destination.url;
                o.host = destination.host;
                o.application = destination.application;
            } else if (ok) {
                o.extraUrls.push_back(destination.url);
            }
        } else if (name == "--stream" || name == "--stream-file") {
            ok = name == "--stream" ? !(o.stream = value).empty() : ReadFirstLine(value, &o.stream);
        } else if (name == "--rect") {
            // The size test comes before the indexing, so numbers[2] and numbers[3] are read only
            // when they exist. "0,0,1280,720" passes; a zero width or height does not.
            ok = ParseList(value, ',', &numbers) && numbers.size() == 4 && numbers[2] > 0 &&
                 numbers[3] > 0;
            if (ok) {
                o.hasRect = true;
                o.left = numbers[0];
                o.top = numbers[1];
                o.width = numbers[2];
                o.height = numbers[3];
            }
        } else if (name == "--size") {
            ok = ParseList(value, 'x', &numbers) && numbers.size() == 2 && numbers[0] > 0 &&
                 numbers[1] > 0;
            if (ok) {
                o.outWidth = numbers[0];
                o.outHeight = numbers[1];
            }
        } else if (name == "--fps") {
            ok = ParseInt(value, &o.fps) && o.fps > 0 && o.fps <= kMaxFps;
        } else if (name == "--bitrate") {
            ok = ParseInt(value, &o.bitRate);
        } else if (name == "--quality") {
            ok = ParseInt(value, &o.quality);
        } else if (name == "--keyint") {
            ok = ParseInt(value, &o.keyInterval);
        } else if (name == "--bframes") {
            ok = ParseInt(value, &o.bframes);
        } else if (name == "--audio-bitrate") {
            ok = ParseInt(value, &o.audioBitRate);
        } else if (name == "--mic") {
            o.mic = value;
        } else if (name == "--seconds") {
            char* end = nullptr;
            o.seconds = std::strtod(value.c_str(), &end);
            // An empty value leaves end at the terminator but yields 0, which the second test
            // refuses.
            ok = *end == '\0' && o.seconds > 0;
        } else if (name == "--cycles") {
            ok = ParseInt(value, &o.cycles) && o.cycles >= 1;
        } else if (name == "--camera") {
            ok = ParseInt(value, &o.camera);
        } else if (name == "--window" && value == "desktop") {
            // Must precede the numeric branch for --window, where the word "desktop" would fail to
            // parse.
            o.window = kDesktopChosenWindow;
        } else if (name == "--window" || name == "--preview") {
            char* end = nullptr;
            // Base 0 lets strtoul read the 0x prefix, so "0x1a" and "26" are the same window.
            const unsigned long id = std::strtoul(value.c_str(), &end, 0);
            // X11 resource ids leave the top three bits clear, hence the upper bound, which also
            // makes the cast to uint32_t lossless. Zero is no window.
            ok = !value.empty() && *end == '\0' && id > 0 && id <= 0x1FFFFFFFul;
            if (name == "--window") {
                o.window = id;
            } else {
                o.preview = static_cast<uint32_t>(id);
            }
        } else if (name == "--file") {
            o.file = value;
            ok = !value.empty();
        } else if (name == "--ca-file") {
            o.caFile = value;
            ok = !value.empty();
        } else if (name == "--record") {
            o.record = value;
            ok = !value.empty();
        } else {
            *error = "unknown option " + name;
            return std::nullopt;
        }
        if (!ok) {
            // A value read from a file may hold a secret: only the file is named.
            const bool fromFile = name == "--url-file" || name == "--stream-file";
            *error = "bad value for " + name + ": " + (fromFile ? "in " : "") + value;
            return std::nullopt;
        }
    }
    // Checked after the loop, so --url and --stream may come in either order. An SRT URL carries
    // its own stream id, so --stream may be left out.
    const bool namesItsStream = o.url.rfind("srt://", 0) == 0;
    if (!o.listDevices && (o.url.empty() || (o.stream.empty() && !namesItsStream))) {
        *error = "--url and --stream are required";
        return std::nullopt;
    }
    return o;
}
