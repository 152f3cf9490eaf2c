#pragma once

// The peers an engine test needs: an X screen showing a moving test pattern, a PulseAudio
// server with a null-sink microphone and an nginx-rtmp server; plus the tool, a reader of
// the published stream and ffprobe.

#include "PeerHarness.h"

#include <json/json.h>
#include <memory>
#include <string>
#include <vector>

namespace enginetest {

struct Probe {
    bool ok = false;
    std::string videoCodec;
    std::string audioCodec;
    int width = 0;
    int height = 0;
    std::string frameRate; // avg_frame_rate, "30/1"
    double duration = 0;
};

// ffprobe of a file or URL.
Probe ProbeMedia(const std::string& target);
// ffmpeg -v error decoding the whole file: its complaints ("" when clean).
std::string DecodeErrors(const std::string& path);
// Status strings in a tool log: every line that is neither an event text nor the summary.
std::vector<std::string> StatusLines(const std::string& log);
// The JSON of the tool's summary line (null when there is none).
Json::Value Summary(const std::string& log);
std::string ToolPath();
// Runs ffmpeg with these arguments (after -nostdin -v error -y); true when it succeeded.
bool RunFfmpeg(const std::vector<std::string>& args);
// volumedetect over the sound from `fromSeconds` on: mean and maximum in dB (-1000 when
// there is no sound stream).
struct Loudness {
    double mean = -1000;
    double max = -1000;
};
Loudness MeasureLoudness(const std::string& path, double fromSeconds);
// The average colour of the picture at `seconds` (r, g, b; all -1 when none).
struct Colour {
    int r = -1, g = -1, b = -1;
};
// The average colour of the picture at that time; of one part of it with crop ("w:h:x:y").
Colour AverageColour(const std::string& path, double seconds, const std::string& crop = "");
// The average colour of a screen area right now.
Colour ScreenColour(const std::string& display, int x, int y, int width, int height);
// Decode times of the video packets, in seconds.
std::vector<double> VideoPacketTimes(const std::string& path);
// The longest time between two of them.
double LargestGap(const std::vector<double>& times);

class EnginePeers {
public:
    // Starts every peer; Ready() false (with the reason on stderr) when one did not come up.
    // The screen shows a test pattern moving at patternRate pictures a second: enough to
    // give the encoder work, light enough for a busy 2-core machine.
    explicit EnginePeers(int patternRate = 10);
    bool Ready() const { return m_ready; }

    // The environment the tool and the engine run in (DISPLAY, PULSE_SERVER, ...).
    std::vector<std::string> Environment() const;
    // Also sets DISPLAY and PULSE_SERVER in this process, for the engine loaded here.
    void ExportEnvironment() const;
    zeltest::RtmpServer& Rtmp() { return *m_rtmp; }
    zeltest::PulseServer& Pulse() { return *m_pulse; }
    const std::string& Display() const { return m_xvfb->Display(); }
    zeltest::TempDir& Dir() { return m_dir; }
    std::string AppUrl() const { return m_rtmp->Url() + "/live"; }

    // rtmpcastrel-publish with these options after --url and --stream.
    std::unique_ptr<zeltest::ChildProcess> StartTool(const std::string& stream,
                                                     const std::vector<std::string>& options,
                                                     const std::vector<std::string>& env = {},
                                                     const std::string& logName = "tool.log");
    // ffmpeg copying `seconds` of the published stream into a file.
    std::unique_ptr<zeltest::ChildProcess> StartReader(const std::string& stream, int seconds,
                                                       const std::string& path);

private:
    zeltest::TempDir m_dir{"zeleng"};
    std::unique_ptr<zeltest::XvfbServer> m_xvfb;
    std::unique_ptr<zeltest::PulseServer> m_pulse;
    std::unique_ptr<zeltest::RtmpServer> m_rtmp;
    std::unique_ptr<zeltest::ChildProcess> m_pattern;
    bool m_ready = false;
};

} // namespace enginetest
