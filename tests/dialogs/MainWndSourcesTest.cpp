// The main window's own sources, offscreen, with the recording fake engine: the media file
// from the open-file dialog (its failure text, its restart at the end, StopFile before Stop)
// and the capture frame's rectangle when the frame is shown again.

#include "MainWndFixture.h"
#include "net/TextHelpers.h"
#include "ui/toolkit/shell/CFileDialogRecorder.h"
#include "ui/toolkit/shell/FileDialogs.h"
#include "ui/toolkit/window/WinApi.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace zeltest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Colours are compared as whole values, alpha included: FF for alpha, then F1, 3B and 3B for red,
// green and blue.
constexpr DWORD kRed = 0xFFF13B3B;
const std::u16string kFailure = u"文件播放失败,请重试！";

// The tests steer the window from two sides: the user's side through clicks and queued dialog
// answers, the engine's side through status and event calls. Results are read back from the
// window, its proxy and the list of calls the fake engine recorded.
class MediaSource : public MainWndTest {
protected:
    // "mediaBtn" with the file dialog answering `path` (nullopt: cancelled).
    void ChooseFile(std::optional<std::u16string> path) {
        // The answer must be queued before the click, because the click is what opens the dialog
        // that takes it.
        files.QueueAnswer(std::move(path));
        Click(u"mediaBtn");
        Pump();
    }

    // Delivers the event from a thread of its own, as the name engineThread says, and joins it
    // before pumping, so whatever the callback posted to the window is already waiting when Pump
    // runs. The join also keeps `json` valid for the whole call. A missing notify ends only this
    // helper, not the calling test.
    void EngineEvent(const char* json) {
        IRtmpPublishManagerNotify* notify = engine.Notify();
        ASSERT_NE(notify, nullptr);
        std::thread engineThread([notify, json] { notify->OnEngineEvent(json); });
        engineThread.join();
        Pump();
    }

    CFileDialogRecorder files;
};

TEST_F(MediaSource, FileDialogAsksForMovieFilesAndCancelChangesNothing) {
    LogIn();
    ChooseFile(std::nullopt);
    const auto requests = files.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].folder);
    EXPECT_EQ(requests[0].owner, main->GetHWND());
    constexpr char16_t kFilter[] = u"Movie Files(*.rmvb,*.flv,*.mp4)\0*.rm;*.rmvb;*.flv;*.mp4\0";
    // The filter has NULs inside it, so the string is built with an explicit length; without one
    // it would stop after the first part. The array's size counts the literal's own terminator,
    // and the -1 drops just that, keeping the written "\0" at the end.
    EXPECT_EQ(requests[0].filter, std::u16string(kFilter, std::size(kFilter) - 1));
    EXPECT_EQ(requests[0].flags, OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
    EXPECT_TRUE(requests[0].title.empty());
    EXPECT_THAT(main->MediaFiles(), IsEmpty());
    EXPECT_EQ(main->CurrentSource(), SourceKind::Desktop);
    EXPECT_TRUE(::IsWindowVisible(main->CaptureDlg()->GetHWND()));
    EXPECT_THAT(engine.Calls(), IsEmpty());
}

TEST_F(MediaSource, FileChosenBeforeStartingIsPlayedOnceConnectedWithoutAFailureText) {
    LogIn();
    ChooseFile(u"/videos/片头.mp4");
    EXPECT_THAT(main->MediaFiles(), ElementsAre(UnicodeToAnsi(u"/videos/片头.mp4")));
    EXPECT_EQ(main->CurrentSource(), SourceKind::File);
    EXPECT_FALSE(::IsWindowVisible(main->CaptureDlg()->GetHWND()));
    // Not connected yet, so the choice is only remembered. The engine's answer is set below,
    // before the connection status that makes the window play the file.
    EXPECT_THAT(engine.CallsOf("PlayFile"), IsEmpty());
    EXPECT_NE(Text(u"pubmsgLabel"), kFailure);

    engine.SetFilePlayingAnswer(true);
    Click(u"startPubBtn");
    EngineStatus("NetConnection.Connect.Success");
    EXPECT_THAT(engine.CallsOf("PlayFile"),
                ElementsAre("PlayFile(\"" + UnicodeToAnsi(u"/videos/片头.mp4") + "\",25,75)"));
    EXPECT_NE(Text(u"pubmsgLabel"), kFailure);
}

TEST_F(MediaSource, SecondFileReplacesTheFirst) {
    LogIn();
    ChooseFile(u"/videos/a.mp4");
    ChooseFile(u"/videos/b.flv");
    EXPECT_THAT(main->MediaFiles(), ElementsAre("/videos/b.flv"));
    engine.SetFilePlayingAnswer(true);
    GoLive();
    main->SwitchSource(SourceKind::File);
    // One single call may be recorded, naming the second path: a leftover first file or a repeated
    // start would both fail here.
    EXPECT_THAT(engine.CallsOf("PlayFile"), ElementsAre("PlayFile(\"/videos/b.flv\",25,75)"));
}

TEST_F(MediaSource, FailureTextShowsOncePerSwitchAndOutlastsTheGreenStatuses) {
    LogIn();
    GoLive();
    // On air a chosen file is played at once, so the refusal has to be in place before the choice.
    engine.SetFilePlayingAnswer(false);
    ChooseFile(u"/videos/broken.rmvb");
    EXPECT_EQ(Text(u"pubmsgLabel"), kFailure);
    EXPECT_EQ(TextColor(u"pubmsgLabel"), kRed);
    EngineStatus("NetStream.Publish.Start"); // "视频发布成功" would go here
    EXPECT_EQ(Text(u"pubmsgLabel"), kFailure);

    // The next switch clears it: the green statuses show again.
    main->SwitchSource(SourceKind::Desktop);
    EngineStatus("NetStream.Play.Start");
    EXPECT_EQ(Text(u"pubmsgLabel"), u"视频发布成功");
}

TEST_F(MediaSource, AFileThatCannotPlayLeavesThePreviousSourceOnAirUntilAGoodOne) {
    GoLiveOnTheCamera();
    engine.SetFilePlayingAnswer(false);
    ChooseFile(u"/videos/broken.rmvb");
    EXPECT_EQ(main->CurrentSource(), SourceKind::Camera);
    // The window and its proxy each report a source. Both must still say camera, or the display
    // and the broadcast would disagree after the failed file.
    EXPECT_EQ(main->Proxy()->CurrentSource(), SourceKind::Camera);
    EXPECT_EQ(Text(u"pubmsgLabel"), kFailure);

    engine.SetFilePlayingAnswer(true);
    ChooseFile(u"/videos/good.mp4");
    EXPECT_EQ(main->CurrentSource(), SourceKind::File);
    EXPECT_EQ(Text(u"pubmsgLabel"), u"视频发布成功") << "the failure is over";
}

TEST_F(MediaSource, AFileChosenBeforeConnectingThatCannotPlayKeepsTheDesktopAndSaysSo) {
    LogIn();
    ChooseFile(u"/videos/broken.rmvb");
    engine.SetFilePlayingAnswer(false);
    Click(u"startPubBtn");
    // Cleared between the click and the connection status, so the single SetDesktopRate expected
    // below is the one caused by connecting.
    engine.ClearCalls();
    EngineStatus("NetConnection.Connect.Success");
    EXPECT_EQ(main->CurrentSource(), SourceKind::Desktop);
    EXPECT_THAT(engine.CallsOf("SetDesktopRate"), ::testing::SizeIs(1));
    EXPECT_TRUE(::IsWindowVisible(main->CaptureDlg()->GetHWND()));
    EXPECT_EQ(Text(u"pubmsgLabel"), kFailure) << "\"连接成功\" does not cover it";
    EXPECT_EQ(TextColor(u"pubmsgLabel"), kRed);
}

TEST_F(MediaSource, PlaybackEndStartsTheFileOverOnTheSameConnection) {
    LogIn();
    engine.SetFilePlayingAnswer(true);
    GoLive();
    ChooseFile(u"/videos/loop.mp4");
    // Drops the PlayFile of the choice itself; the one found after the event is then the restart.
    engine.ClearCalls();
    EngineEvent(R"({"cmd":"OnMtvCapturePlayComplete"})");
    EXPECT_THAT(engine.CallsOf("PlayFile"), ElementsAre("PlayFile(\"/videos/loop.mp4\",25,75)"));
    EXPECT_THAT(engine.CallsOf("Start"), IsEmpty());
    EXPECT_THAT(engine.CallsOf("Stop"), IsEmpty());
    EXPECT_EQ(main->CurrentSource(), SourceKind::File);

    // Stopping: the file first, then the broadcast.
    engine.ClearCalls();
    Click(u"startPubBtn");
    // Calls() rather than CallsOf(), so the order is checked and nothing else may be sent in
    // between.
    EXPECT_THAT(engine.Calls(), ElementsAre("StopFile()", "Stop()"));
}

TEST_F(MediaSource, PlaybackEndWithoutAFileOrAfterLeavingTheFileChangesNothing) {
    LogIn();
    GoLive();
    EngineEvent(R"({"cmd":"OnMtvCapturePlayComplete"})");
    EXPECT_EQ(main->CurrentSource(), SourceKind::Desktop);
    EXPECT_TRUE(::IsWindowVisible(main->CaptureDlg()->GetHWND()));
    EXPECT_THAT(engine.CallsOf("PlayFile"), IsEmpty());

    // A file played, then the presenter went back to the screen: a late end keeps the screen.
    engine.SetFilePlayingAnswer(true);
    ChooseFile(u"/videos/clip.mp4");
    main->SwitchSource(SourceKind::Desktop);
    // The clip's first PlayFile is dropped here, so any PlayFile seen afterwards would come from
    // the late end event.
    engine.ClearCalls();
    EngineEvent(R"({"cmd":"OnMtvCapturePlayComplete"})");
    EXPECT_EQ(main->CurrentSource(), SourceKind::Desktop);
    EXPECT_THAT(engine.CallsOf("PlayFile"), IsEmpty());
    EXPECT_TRUE(::IsWindowVisible(main->CaptureDlg()->GetHWND()));
}

TEST_F(MediaSource, FullScreenThenTheFramesOwnSizeGivesTheEngineTheFrameAgain) {
    LogIn();
    GoLive();
    // The frame is larger than the area it captures: 646 - 2 * 3 = 640 wide, and 397 - 31 above
    // the capture control - 2 * 3 = 360 high. It therefore already has the size chosen at the end.
    const HWND frame = main->CaptureDlg()->GetHWND();
    ::MoveWindow(frame, 100, 100, 646, 397, true);
    Pump();
    main->SetCaptureResolution(u"全屏");
    engine.ClearCalls();
    // Since the frame keeps its size, no resize can be relied on to tell the engine. The rectangle
    // must be sent all the same, as the engine still holds the whole screen.
    main->SetCaptureResolution(u"640x360"); // the size the frame already has
    // Capture control (100, 131)-(746, 497), inset by 3.
    EXPECT_THAT(engine.CallsOf("SetCaptureRect"), ElementsAre("SetCaptureRect(0,640,360,103,134)"));
    EXPECT_FALSE(main->IsWholeScreen());
}

TEST_F(MediaSource, BackToTheDesktopFromTheCameraShowsTheFrame) {
    LogIn();
    GoLive();
    ::MoveWindow(main->CaptureDlg()->GetHWND(), 200, 100, 646, 397, true);
    Pump();
    main->SendMessage(UM_SWITCH_SOURCE, 3);
    EXPECT_FALSE(::IsWindowVisible(main->CaptureDlg()->GetHWND()));
    // Leaves only the calls made by the return to the desktop.
    engine.ClearCalls();
    main->SwitchSource(SourceKind::Desktop);
    EXPECT_TRUE(::IsWindowVisible(main->CaptureDlg()->GetHWND()));
    EXPECT_THAT(engine.CallsOf("SetDesktopRate"), ElementsAre("SetDesktopRate(5,15)"));
}

} // namespace
} // namespace zeltest
