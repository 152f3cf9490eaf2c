// The program as a presenter uses it: started by a launch link on a real X server, logged in
// by the room service, broadcasting the screen under its capture frame to a real RTMP server
// with a real microphone, stopped again, and its usage record collected.

#include "ProgramSession.h"
#include "SkinProbe.h"
#include "XServerGrab.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <json/json.h>
#include <sstream>
#include <vector>

namespace zeltest {
namespace {

using namespace std::chrono_literals;

class EndToEnd : public ProgramSession {
protected:
    void SetUp() override {
        // The skin's layout, as the program lays it out on the display.
        mainControls = LayOutSkin(u"MainWnd.xml", {990, 690},
                                  {u"startPubBtn", u"pubtimeLabel", u"pubmsgLabel"});
        ASSERT_EQ(mainControls.size(), 3u);
        ProgramSession::SetUp();
    }

    std::map<std::u16string, RECT> mainControls;
};

// The process's command line as every local user reads it, "[piece] [piece] ".
std::string CommandLineOf(pid_t pid) {
    std::istringstream commandLine(ReadTextFile("/proc/" + std::to_string(pid) + "/cmdline"));
    std::string shown;
    for (std::string piece; std::getline(commandLine, piece, '\0');) {
        if (!piece.empty()) {
            shown += "[" + piece + "] ";
        }
    }
    return shown;
}

TEST_F(EndToEnd, LaunchLinkLoginBroadcastsTheScreenUnderTheFrameAndReportsTheBroadcast) {
    {
        // The launch link's digest is as good as the password, and every local user reads the
        // command line: it shows the program alone before the first window, here while the
        // program waits for the X server, which serves the test alone.
        const XServerGrab grab(xvfb->Display());
        ASSERT_TRUE(grab.Held());
        StartProgram();
        const std::string alone = "[" + std::string(ZEL_BINARY_DIR) + "/bin/zelcast] ";
        std::string shown;
        EXPECT_TRUE(WaitUntil(
            [&] {
                shown = CommandLineOf(program->Pid());
                return shown == alone;
            },
            20s))
            << "the command line while the program waits for its first window: " << shown;
    }
    const auto mainId = desktop->FindWindow("Zelcast", 30s);
    ASSERT_TRUE(mainId) << "no main window after the launch-link login\n" << ProgramLog();
    ASSERT_TRUE(ConfirmLoginDialogs(*desktop));

    ASSERT_TRUE(ConfirmLoginDialogs(*desktop));

    // Main window to the right half; capture frame dragged by its bar onto the top colour.
    ASSERT_TRUE(desktop->MoveWindow(*mainId, {930, 0}));
    const auto mainRect = desktop->Geometry(*mainId);
    ASSERT_TRUE(mainRect);
    const POINT mainOrigin{mainRect->left, mainRect->top};
    const auto frameId = desktop->FindWindow("CaptureDlg", 5s);
    ASSERT_TRUE(frameId);
    const auto frame = desktop->Geometry(*frameId);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->right - frame->left, 646);
    EXPECT_EQ(frame->bottom - frame->top, 397);
    ASSERT_TRUE(desktop->Drag({frame->left + 100, frame->top + 15}, {20 + 100, 40 + 15}));
    const auto frameAt = [&](POINT topLeft) {
        const auto now = desktop->Geometry(*frameId);
        return now && now->left == topLeft.x && now->top == topLeft.y;
    };
    ASSERT_TRUE(WaitUntil(
        [&] {
            return frameAt({20, 40});
        },
        3s))
        << "the frame did not follow the drag";

    // Go live.
    ASSERT_TRUE(desktop->Click(Centre(Offset(mainControls[u"startPubBtn"], mainOrigin))));
    ASSERT_TRUE(WaitUntil([&] { return rtmp->IsPublishing(kDemoAccount); }, 20s))
        << "nothing arrived at the RTMP server\n"
        << ProgramLog();
    const auto liveSince = std::chrono::steady_clock::now();

    EXPECT_EQ(StreamSize(rtmp->StreamUrl(kDemoAccount)), "640,360");

    // The clock runs: its label changes from one screenshot to the next.
    const RECT clock = Offset(mainControls[u"pubtimeLabel"], mainOrigin);
    const RgbImage firstShot = desktop->Grab();
    ASSERT_FALSE(firstShot.Empty());
    RgbImage liveShot;
    EXPECT_TRUE(WaitUntil(
        [&] {
            liveShot = desktop->Grab();
            return !liveShot.Empty() &&
                   liveShot.Differences(clock, firstShot, {clock.left, clock.top}, 40) > 20;
        },
        10s))
        << "the clock label did not change";
    ASSERT_FALSE(liveShot.Empty());
    EXPECT_TRUE(desktop->SavePng(*mainId, ArtefactPath("e2e-live-main-window.png")));

    // What the server receives is the screen under the frame, without the frame.
    const RECT whole{0, 0, 640, 360};
    const RECT inner{20, 20, 620, 340};
    RgbImage picture = GrabStreamFrame(rtmp->StreamUrl(kDemoAccount), dir);
    ASSERT_FALSE(picture.Empty());
    const RECT underFrame{23, 74, 663, 434}; // capture control (20,71)-(666,437) inset by 3
    EXPECT_TRUE(Near(picture.Mean(inner), kTopColour, 40))
        << Describe(picture.Mean(inner)) << " instead of the top colour";
    EXPECT_TRUE(Near(picture.Mean(inner), liveShot.Mean(underFrame), 40));
    EXPECT_LT(picture.Count(whole, kFrameBorder, 50), 50) << "the frame's border is broadcast";

    // Dragging the frame onto the bottom colour changes the picture.
    ASSERT_TRUE(desktop->Drag({20 + 100, 40 + 15}, {20 + 100, 600 + 15}));
    ASSERT_TRUE(WaitUntil([&] { return frameAt({20, 600}); }, 3s));
    // The stream shows the new place once the encoder's pictures in flight have gone out.
    EXPECT_TRUE(WaitUntil(
        [&] {
            picture = GrabStreamFrame(rtmp->StreamUrl(kDemoAccount), dir);
            return !picture.Empty() && Near(picture.Mean(inner), kBottomColour, 40);
        },
        30s))
        << Describe(picture.Mean(inner)) << " instead of the bottom colour";
    ASSERT_FALSE(picture.Empty());
    EXPECT_LT(picture.Count(whole, kFrameBorder, 50), 50) << "the frame's border is broadcast";

    // A second click stops; the status line then says "连接关闭" in green.
    ASSERT_TRUE(desktop->Click(Centre(Offset(mainControls[u"startPubBtn"], mainOrigin))));
    ASSERT_TRUE(WaitUntil([&] { return !rtmp->IsPublishing(kDemoAccount); }, 10s));
    const auto liveFor = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::now() - liveSince);
    // The status line looks like the skin drawing "连接关闭", more than like any other status.
    const RECT status = Offset(mainControls[u"pubmsgLabel"], mainOrigin);
    const RECT label = mainControls[u"pubmsgLabel"];
    const auto drawn = [](const char16_t* text) {
        return RenderSkin(u"MainWnd.xml", {990, 690}, {{u"pubmsgLabel", text}});
    };
    const RgbImage closedDrawn = drawn(u"连接关闭");
    std::vector<RgbImage> othersDrawn;
    for (const char16_t* other : {u"连接成功", u"视频发布成功", u"onConnectSuccess", u""}) {
        othersDrawn.push_back(drawn(other));
    }
    RgbImage stoppedShot;
    const auto unlike = [&](const RgbImage& image) {
        return image.Differences(label, stoppedShot, {status.left, status.top}, 60);
    };
    const auto readsClosed = [&] {
        return std::all_of(othersDrawn.begin(), othersDrawn.end(), [&](const RgbImage& other) {
            return unlike(closedDrawn) < unlike(other);
        });
    };
    EXPECT_TRUE(WaitUntil(
        [&] {
            stoppedShot = desktop->Grab();
            return !stoppedShot.Empty() && readsClosed();
        },
        10s))
        << "the status line does not read 连接关闭";
    EXPECT_GT(stoppedShot.Count(status, {0, 255, 0}, 60), 20) << "no green status text";

    // The publish usage record reaches the room service with the engine's and the sampler's
    // figures.
    std::optional<Json::Value> record;
    ASSERT_TRUE(
        WaitUntil([&] { return (record = PublishRecord(room->RecordsFile())).has_value(); }, 10s))
        << "no publish record\n"
        << ProgramLog();
    const Json::Value& content = (*record)["Content"];
    std::printf("e2e: publish record %s\n", content.toStyledString().c_str());
    EXPECT_EQ((*record)["Topic"].asString(), "ZEL_PublishRecord");
    EXPECT_EQ((*record)["ADUin"].asString(), "10001");
    EXPECT_EQ(content["Account"].asString(), kDemoAccount);
    EXPECT_EQ(content["RtmpSerIP"].asString(), "127.0.0.1");
    EXPECT_EQ(content["OutResolution"].asString(), "640*360");
    EXPECT_GT(content["StartPubTime"].asInt(), 0);
    EXPECT_GE(content["FinishPubTime"].asInt() - content["StartPubTime"].asInt(),
              static_cast<int>(liveFor.count()) - 2);
    EXPECT_TRUE(content.isMember("DNSAnylzeTime"));
    EXPECT_TRUE(content.isMember("ConnUntilSuccessTime"));
    EXPECT_GE(content["MaxSendBuffSize"].asInt(), 0); // on loopback nothing may wait
    EXPECT_GT(content["ToolMemConsum"].asInt(), 0) << "no memory samples";
    // A 640 x 360 broadcast at 15 fps may take under 1 % of a fast machine: 0 is a figure too.
    EXPECT_GE(content["MaxCPUVal"].asInt(), content["AverageCPUVal"].asInt());
    EXPECT_GT(content["ToalMem"].asInt(), 0);
    EXPECT_FALSE(content["OS"].asString().empty());
    EXPECT_EQ(content["ReconnTimes"].asInt(), 0);
}

} // namespace
} // namespace zeltest
