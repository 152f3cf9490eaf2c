/*
 * Prepares a patterned desktop, launches the program on it and fetches pictures of its stream.
 * SetUp must succeed before StartProgram, which dereferences the room service and the broker.
 */
#include "ProgramSession.h"

#include <filesystem>
#include <fstream>
#include <json/json.h>

namespace zeltest {

using namespace std::chrono_literals;

// A failed ffmpeg run gives an empty picture, so a caller can poll until the stream delivers a
// frame.
RgbImage GrabStreamFrame(const std::string& url, const TempDir& dir) {
    const std::string file = dir.File("frame.rgb");
    const RunResult result =
        ChildProcess::Run({"ffmpeg", "-v", "error", "-i", url, "-an", "-frames:v", "1", "-pix_fmt",
                           "rgb24", "-f", "rawvideo", "-y", file},
                          20s);
    if (result.exitCode != 0) {
        std::fprintf(stderr, "e2e: ffmpeg: %s\n", result.output.c_str());
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> pixels((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    // Raw video carries no size, so the stream has to be 640 x 360: 640 * 360 * 3 = 691200 bytes.
    return RgbImage(640, 360, std::move(pixels));
}

void ProgramSession::SetUp() {
    ASSERT_TRUE(StartPeers(kScreenWidth, kScreenHeight));
    desktop = std::make_unique<XDesktop>(std::vector<std::string>{xvfb->Environment()},
                                         kScreenWidth, kScreenHeight);
    const std::string pattern = dir.File("pattern.png");
    // Corners are inclusive: green fills columns 0 to 899 of rows 0 to 539, blue the same columns
    // of rows 540 to 1079.
    ASSERT_EQ(ChildProcess::Run({"convert", "-size", "1920x1080", "xc:#808080", "-fill", "#00C000",
                                 "-draw", "rectangle 0,0 899,539", "-fill", "#0000E0", "-draw",
                                 "rectangle 0,540 899,1079", pattern})
                  .exitCode,
              0);
    ASSERT_TRUE(desktop->SetRootBackground(pattern));
}

void ProgramSession::StartProgram(const std::vector<std::string>& environment) {
    std::vector<std::string> env = PeerEnvironment();
    env.insert(env.end(), environment.begin(), environment.end());
    program = StartDemoProgram(dir.File("files"), *room, *mqtt, env, dir.File("zelcast.log"));
    ASSERT_TRUE(program);
}

} // namespace zeltest
