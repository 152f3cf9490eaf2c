/*
 * Gives the engine's tests their surroundings and their measuring tools. EnginePeers brings up a
 * virtual screen, a sound server and an RTMP server, fills the screen with a moving pattern, and
 * then starts the publishing tool or a stream reader against them. The free functions judge the
 * results by running ffmpeg or ffprobe as child processes and turning the printed text into
 * codecs, times, colours and loudness. Those children's output is parsed, so each command chooses
 * its log level to suit what is read. Failures come back as default or marked values and not as
 * exceptions, and the calling test has to check them.
 */
#include "EngineTestPeers.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace enginetest {

namespace {

Json::Value ParseJson(const std::string& text) {
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream stream(text);
    if (!Json::parseFromStream(builder, stream, &root, &errors)) {
        // Text that is not JSON gives a null value, so callers can test for an object instead of
        // handling an error.
        return Json::Value();
    }
    return root;
}

// One picture of ffmpeg's input (its arguments up to the output), or the part of it that
// crop ("w:h:x:y") names, shrunk to one pixel: its average colour.
Colour OnePixel(const std::vector<std::string>& input, std::chrono::seconds timeout,
                const std::string& crop = "") {
    // Logging is switched off because Run mixes stderr into the output, and a single message would
    // be read as pixel bytes.
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "quiet"};
    argv.insert(argv.end(), input.begin(), input.end());
    const std::string shrink = "scale=1:1:flags=area";
    // The crop comes before the scaling, so only the named part is averaged. "80:140:60:20" takes
    // 80x140 pixels from x 60, y 20 and then shrinks them to one.
    argv.insert(argv.end(),
                {"-frames:v", "1", "-vf", crop.empty() ? shrink : "crop=" + crop + "," + shrink,
                 "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    const zeltest::RunResult run = zeltest::ChildProcess::Run(argv, timeout);
    Colour colour;
    // One rgb24 pixel is exactly 3 bytes. A seek past the end of a file can exit with 0 and print
    // nothing, so the size is checked as well; the colour then keeps its default.
    if (run.exitCode == 0 && run.output.size() == 3) {
        // The cast to unsigned char matters where char is signed: a byte of 0xff would otherwise
        // become -1 and not 255.
        colour.r = static_cast<unsigned char>(run.output[0]);
        colour.g = static_cast<unsigned char>(run.output[1]);
        colour.b = static_cast<unsigned char>(run.output[2]);
    }
    return colour;
}

} // namespace

std::string ToolPath() {
    return std::string(ZEL_BINARY_DIR) + "/bin/rtmpcastrel-publish";
}

Probe ProbeMedia(const std::string& target) {
    // Output on stdout only: ChildProcess::Run interleaves stderr, so keep it quiet.
    const zeltest::RunResult run =
        zeltest::ChildProcess::Run({"ffprobe", "-v", "quiet", "-print_format", "json",
                                    "-show_streams", "-show_format", target},
                                   std::chrono::seconds(30));
    Probe probe;
    const Json::Value root = ParseJson(run.output);
    // Leaves probe at its defaults, with ok not set to true, so a caller can tell an unreadable
    // target from one without streams.
    if (run.exitCode != 0 || !root.isObject()) {
        return probe;
    }
    for (const Json::Value& stream : root["streams"]) {
        if (stream["codec_type"].asString() == "video") {
            probe.videoCodec = stream["codec_name"].asString();
            probe.width = stream["width"].asInt();
            probe.height = stream["height"].asInt();
            // Kept as text, because ffprobe gives the rate as a fraction such as "15/1".
            probe.frameRate = stream["avg_frame_rate"].asString();
        } else if (stream["codec_type"].asString() == "audio") {
            probe.audioCodec = stream["codec_name"].asString();
        }
    }
    // ffprobe prints the duration as a JSON string, hence the conversion; a missing one gives 0.
    probe.duration = std::atof(root["format"]["duration"].asString().c_str());
    probe.ok = true;
    return probe;
}

std::string DecodeErrors(const std::string& path) {
    const zeltest::RunResult run = zeltest::ChildProcess::Run(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"},
        std::chrono::seconds(60));
    // An empty result means that ffmpeg finished and printed no error. The exit status is put in
    // front on failure, so that a run that failed without a message does not look like success.
    return run.exitCode == 0 ? run.output : "exit " + std::to_string(run.exitCode) + run.output;
}

std::vector<std::string> StatusLines(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream stream(log);
    for (std::string line; std::getline(stream, line);) {
        // FFmpeg's own diagnostics start with "[component @ address]".
        if (!line.empty() && line[0] != '{' && line[0] != '[' && line.rfind("summary:", 0) != 0 &&
            line.rfind("rtmpcastrel-publish:", 0) != 0 && line.rfind("RtmpCastrel:", 0) != 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

Json::Value Summary(const std::string& log) {
    const size_t at = log.find("summary: ");
    if (at == std::string::npos) {
        return Json::Value();
    }
    const size_t brace = log.find('{', at);
    const size_t end = log.find('\n', at);
    // Takes the text from the brace to the end of that line, or to the end of the log when no
    // newline follows. With the brace at 109 and the newline at 150, that is 41 characters.
    return ParseJson(log.substr(brace, end == std::string::npos ? end : end - brace));
}

bool RunFfmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    return zeltest::ChildProcess::Run(argv, std::chrono::seconds(60)).exitCode == 0;
}

Loudness MeasureLoudness(const std::string& path, double fromSeconds) {
    // volumedetect reports at the info level on stderr, so a quieter level would leave nothing to
    // parse.
    const zeltest::RunResult run = zeltest::ChildProcess::Run(
        {"ffmpeg", "-nostdin", "-v", "info", "-ss", std::to_string(fromSeconds), "-i", path, "-vn",
         "-af", "volumedetect", "-f", "null", "-"},
        std::chrono::seconds(60));
    Loudness loudness;
    const auto value = [&run](const std::string& key) {
        const size_t at = run.output.find(key);
        // atof stops at the unit: "max_volume: -18.1 dB" gives -18.1. A missing key gives -1000,
        // far below real levels.
        return at == std::string::npos ? -1000.0 : std::atof(run.output.c_str() + at + key.size());
    };
    loudness.mean = value("mean_volume: ");
    loudness.max = value("max_volume: ");
    return loudness;
}

Colour AverageColour(const std::string& path, double seconds, const std::string& crop) {
    return OnePixel({"-ss", std::to_string(seconds), "-i", path}, std::chrono::seconds(60), crop);
}

std::vector<double> VideoPacketTimes(const std::string& path) {
    // Prints one decoding time per line without a section name. Packets are listed, not decoded,
    // so the spacing is that of the stream itself, and tests can poll a recording that is still
    // growing.
    const zeltest::RunResult run =
        zeltest::ChildProcess::Run({"ffprobe", "-v", "quiet", "-select_streams", "v",
                                    "-show_entries", "packet=dts_time", "-of", "csv=p=0", path},
                                   std::chrono::seconds(60));
    std::vector<double> times;
    std::istringstream stream(run.output);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty()) {
            times.push_back(std::atof(line.c_str()));
        }
    }
    return times;
}

Colour ScreenColour(const std::string& display, int x, int y, int width, int height) {
    return OnePixel({"-f", "x11grab", "-video_size",
                     std::to_string(width) + "x" + std::to_string(height), "-i",
                     display + "+" + std::to_string(x) + "," + std::to_string(y)},
                    std::chrono::seconds(30));
}

EnginePeers::EnginePeers(int patternRate) {
    m_xvfb = zeltest::XvfbServer::Start(1280, 720);
    m_pulse = zeltest::PulseServer::Start();
    m_rtmp = zeltest::RtmpServer::Start();
    // On an early return m_ready is not set by this constructor, and SetUp checks Ready() before a
    // case uses the peers.
    if (!m_xvfb || !m_pulse || !m_rtmp) {
        return;
    }
    m_pattern = zeltest::ChildProcess::Start(
        {"ffplay", "-v", "error", "-nostats", "-an", "-noborder", "-left", "0", "-top", "0", "-f",
         "lavfi", "-i", "testsrc2=size=1280x720:rate=" + std::to_string(patternRate)},
        {m_xvfb->Environment(), "SDL_AUDIODRIVER=dummy"}, m_dir.File("pattern.log"));
    if (!m_pattern) {
        return;
    }
    // Shown before any case starts: a window a case opens later must come out on top of it.
    const std::string display = m_xvfb->Display();
    m_ready = zeltest::WaitUntil(
        [&] {
            // The average of the whole screen: black sums to 0, and the pattern's bright colours
            // lift it well over 60.
            const Colour c = ScreenColour(display, 0, 0, 1280, 720);
            return c.r + c.g + c.b > 60;
        },
        std::chrono::seconds(20));
}

std::vector<std::string> EnginePeers::Environment() const {
    std::vector<std::string> env = m_pulse->Environment();
    env.push_back(m_xvfb->Environment());
    return env;
}

void EnginePeers::ExportEnvironment() const {
    // Changes the environment of the test process itself, for an engine loaded into it; child
    // processes get theirs from Environment(). An existing value is overwritten, so each case
    // points at its own peers.
    setenv("DISPLAY", m_xvfb->Display().c_str(), 1);
    setenv("PULSE_SERVER", m_pulse->ServerAddress().c_str(), 1);
}

std::unique_ptr<zeltest::ChildProcess>
EnginePeers::StartTool(const std::string& stream, const std::vector<std::string>& options,
                       const std::vector<std::string>& env, const std::string& logName) {
    std::vector<std::string> argv = {ToolPath(), "--url", AppUrl(), "--stream", stream};
    argv.insert(argv.end(), options.begin(), options.end());
    // env replaces what the peers' environment says about the same names.
    std::vector<std::string> environment;
    for (const std::string& entry : Environment()) {
        // The name keeps its equals sign, so "DISPLAY=" matches only that variable and not one
        // whose name merely begins the same. With "DISPLAY=:9" in env, the peers' own DISPLAY
        // entry is left out and the name appears once.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        const bool replaced = std::any_of(
            env.begin(), env.end(), [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        if (!replaced) {
            environment.push_back(entry);
        }
    }
    environment.insert(environment.end(), env.begin(), env.end());
    return zeltest::ChildProcess::Start(argv, environment, m_dir.File(logName));
}

std::unique_ptr<zeltest::ChildProcess>
EnginePeers::StartReader(const std::string& stream, int seconds, const std::string& path) {
    // Copies the packets without encoding them again, so the times and decoding errors found in
    // the file are those of the stream. The reader ends by itself after the given number of
    // seconds, and its messages go to a log beside the file.
    return zeltest::ChildProcess::Start({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i",
                                         m_rtmp->StreamUrl(stream), "-c", "copy", "-t",
                                         std::to_string(seconds), path},
                                        {}, path + ".log");
}

// Compares neighbours in the order given: {0, 0.1, 0.4} gives 0.3. With fewer than two times there
// is no gap, and the result is 0.
double LargestGap(const std::vector<double>& times) {
    double gap = 0;
    for (size_t i = 1; i < times.size(); ++i) {
        gap = std::max(gap, times[i] - times[i - 1]);
    }
    return gap;
}

} // namespace enginetest
