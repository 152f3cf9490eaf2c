#pragma once

#include "PeerHarness.h"
#include "ProgramHelpers.h"
#include "ProgramPeers.h"
#include "RgbImage.h"
#include "XDesktop.h"

#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zeltest {

inline constexpr int kScreenWidth = 1920;
inline constexpr int kScreenHeight = 1080;

// The root window's pattern: two colours on the left, where the capture frame goes, grey on
// the right.
inline const Rgb kTopColour{0, 192, 0};
inline const Rgb kBottomColour{0, 0, 224};
inline const Rgb kFrameBorder{229, 72, 77}; // the capture frame's red (capture.xml)

// One decoded picture of the stream, 640 x 360 (the room's output size).
RgbImage GrabStreamFrame(const std::string& url, const TempDir& dir);

// The real peers, a private X server with the two-colour root pattern, and the program
// started by its launch link as the demo account, whose room points at this test's RTMP
// server.
class ProgramSession : public ::testing::Test, protected ProgramPeers {
protected:
    ProgramSession() : ProgramPeers("zele2e") {}
    void SetUp() override;

    // `environment`: more variables for the program (ZEL_ENGINE_TEST_CAMERA=1, say).
    void StartProgram(const std::vector<std::string>& environment = {});
    std::string ProgramLog() const { return program ? program->Log() : std::string(); }

    std::unique_ptr<XDesktop> desktop;
    std::unique_ptr<ChildProcess> program;
};

} // namespace zeltest
