// Choosing what to broadcast, as a presenter does it on a real X server with openbox: the
// screen share dialog's sizes and "全屏", one application window, the test-pattern camera, a
// media file picked in the real file dialog, the live preview, and the capture frame resized
// by its corner (with and without a window manager). The program is logged in through its
// launch link and publishes to a real RTMP server.

#include "ProgramSession.h"
#include "SkinProbe.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zeltest {
namespace {

using namespace std::chrono_literals;

const Rgb kMagenta{224, 0, 224};
const Rgb kRed{255, 0, 0};
const Rgb kBlue{0, 0, 255};
const Rgb kBlack{0, 0, 0};
const Rgb kNoticeRed{241, 59, 59};

// The capture area's rectangle on the screen for a frame at `frame`: below the 31-pixel bar,
// less the 3-pixel border the proxy takes off.
RECT CapturedRegion(const RECT& frame) {
    return RECT{frame.left + 3, frame.top + 31 + 3, frame.right - 3, frame.bottom - 3};
}

// How many cells of a 8 x 4 grid over the stream picture look like the same cell of `region`
// on the screen (the stream shows the region scaled to 640 x 360, same aspect).
int MatchingCells(const RgbImage& stream, const RgbImage& screen, const RECT& region) {
    constexpr int kColumns = 8;
    constexpr int kRows = 4;
    int matching = 0;
    const double sx = double(region.right - region.left) / stream.Width();
    const double sy = double(region.bottom - region.top) / stream.Height();
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            // The middle of each cell: scaling blurs its edges.
            const int cw = stream.Width() / kColumns;
            const int ch = stream.Height() / kRows;
            const RECT cell{column * cw + cw / 4, row * ch + ch / 4, column * cw + 3 * cw / 4,
                            row * ch + 3 * ch / 4};
            const RECT onScreen{
                region.left + LONG(cell.left * sx), region.top + LONG(cell.top * sy),
                region.left + LONG(cell.right * sx), region.top + LONG(cell.bottom * sy)};
            if (Near(stream.Mean(cell), screen.Mean(onScreen), 40)) {
                ++matching;
            }
        }
    }
    return matching;
}

class SourceChoice : public ProgramSession {
protected:
    void SetUp() override {
        mainControls = LayOutSkin(u"MainWnd.xml", {990, 690},
                                  {u"startPubBtn", u"shareDeskBtn", u"camera_tab", u"file_tab",
                                   u"wndMedia", u"pubmsgLabeldown"});
        ASSERT_EQ(mainControls.size(), 6u);
        // The tab pages keep their button in one place: the camera and file pages' buttons lie
        // where the share page's does.
        mainControls[u"camedevBtn"] = mainControls[u"shareDeskBtn"];
        mainControls[u"mediaBtn"] = mainControls[u"shareDeskBtn"];
        ProgramSession::SetUp();
    }

    void StartWindowManager() {
        windowManager =
            StartOpenbox({xvfb->Environment()}, dir.File("openbox.log"), {"--sm-disable"});
        ASSERT_TRUE(windowManager) << "openbox did not start";
    }

    // Logged in, the settings dialog and the guidance dismissed, the main window on the right half.
    void LogIn(const std::vector<std::string>& environment = {}) {
        StartProgram(environment);
        const auto id = desktop->FindWindow("Zelcast", 30s);
        ASSERT_TRUE(id) << "no main window after the launch-link login\n" << ProgramLog();
        mainId = *id;
        ASSERT_TRUE(ConfirmLoginDialogs(*desktop));
        ASSERT_TRUE(desktop->MoveWindow(mainId, {930, 0}));
        ASSERT_TRUE(WaitUntil(
            [&] {
                const auto rect = desktop->Geometry(mainId);
                return rect && rect->left == 930 && rect->top == 0;
            },
            5s));
        mainOrigin = {930, 0};
        ASSERT_TRUE(desktop->FindWindow("CaptureDlg", 5s));
    }

    void ClickMain(const std::u16string& control) {
        ASSERT_TRUE(desktop->Click(Centre(Offset(mainControls[control], mainOrigin))));
    }

    void GoLive() {
        ClickMain(u"startPubBtn");
        ASSERT_TRUE(WaitUntil([&] { return rtmp->IsPublishing(kDemoAccount); }, 20s))
            << "nothing arrived at the RTMP server\n"
            << ProgramLog();
    }

    // The toolkit may give the frame a new X window when its flags change: look it up anew.
    std::optional<RECT> FrameRect() const {
        const auto frame = desktop->FindWindow("CaptureDlg", 1s);
        return frame ? desktop->Geometry(*frame) : std::nullopt;
    }

    // Moves the frame by its bar so that its top-left corner is at `to`.
    void DragFrameTo(POINT to) {
        const auto frame = FrameRect();
        ASSERT_TRUE(frame);
        ASSERT_TRUE(desktop->Drag({frame->left + 100, frame->top + 15}, {to.x + 100, to.y + 15}));
        ASSERT_TRUE(WaitUntil(
            [&] {
                const auto now = FrameRect();
                return now && now->left == to.x && now->top == to.y;
            },
            3s))
            << "the frame did not follow the drag";
    }

    // The share menu's item, as the presenter picks it under "选择共享内容".
    void ChooseShareItem(const std::u16string& item) {
        ClickMain(u"shareDeskBtn");
        const auto menuId = desktop->FindWindow("Menu", 5s);
        ASSERT_TRUE(menuId) << "no share menu";
        const auto menu = desktop->Geometry(*menuId);
        ASSERT_TRUE(menu);
        auto items = LayOutSkin(u"shareDeskMenu.xml",
                                {menu->right - menu->left, menu->bottom - menu->top}, {item});
        ASSERT_EQ(items.size(), 1u);
        ASSERT_TRUE(desktop->Click(Centre(Offset(items[item], {menu->left, menu->top}))));
    }

    // The dialog's window and where its controls lie on the screen.
    std::map<std::u16string, RECT> OpenedDialog(const std::string& title,
                                                const std::u16string& skin,
                                                const std::vector<std::u16string>& controls) {
        std::map<std::u16string, RECT> where;
        const auto id = desktop->FindWindow(title, 5s);
        EXPECT_TRUE(id) << "no dialog " << title;
        if (!id) {
            return where;
        }
        // A shot of each dialog as the presenter sees it, for review.
        desktop->SavePng(*id, ArtefactPath("e2e-dialog-" + title + ".png"));
        const auto rect = desktop->Geometry(*id);
        EXPECT_TRUE(rect);
        if (!rect) {
            return where;
        }
        for (auto& [name, at] :
             LayOutSkin(skin, {rect->right - rect->left, rect->bottom - rect->top}, controls)) {
            where[name] = Offset(at, {rect->left, rect->top});
        }
        EXPECT_EQ(where.size(), controls.size());
        return where;
    }

    bool DialogGone(const std::string& title) {
        return WaitUntil([&] { return !desktop->FindWindow(title, 100ms); }, 5s);
    }

    // Waits until the stream's picture passes `test`; the last picture in `picture`.
    bool StreamShows(const std::function<bool(const RgbImage&)>& test, RgbImage& picture,
                     std::chrono::seconds limit = 30s) {
        return WaitUntil(
            [&] {
                picture = GrabStreamFrame(rtmp->StreamUrl(kDemoAccount), dir);
                return !picture.Empty() && test(picture);
            },
            limit);
    }

    // The stream shows the screen's `region` (cells that match the screenshot).
    bool StreamShowsRegion(const RECT& region, RgbImage& picture) {
        const RgbImage screen = desktop->Grab();
        return !screen.Empty() && StreamShows(
                                      [&](const RgbImage& image) {
                                          return MatchingCells(image, screen, region) >= 28;
                                      },
                                      picture);
    }

    RECT PreviewArea() const {
        const RECT media = Offset(mainControls.at(u"wndMedia"), mainOrigin);
        const LONG w = media.right - media.left;
        const LONG h = media.bottom - media.top;
        return RECT{media.left + w / 3, media.top + h / 3, media.right - w / 3,
                    media.bottom - h / 3};
    }

    std::map<std::u16string, RECT> mainControls;
    std::unique_ptr<ChildProcess> windowManager;
    unsigned long mainId = 0;
    POINT mainOrigin{0, 0};
};

TEST_F(SourceChoice, ScreenShareDialogSizesTheFrameAndFullScreenTakesTheWholeMonitor) {
    StartWindowManager();
    LogIn();
    DragFrameTo({20, 40});

    ChooseShareItem(u"windowsWnd");
    auto dialog =
        OpenedDialog("CCapResSelectDlg", u"shareDeskWnd.xml", {u"resolutionList", u"comfirm"});
    ASSERT_FALSE(dialog.empty());
    // The list opens on the stored "640x480" (index 3); three down is "1280x720".
    ASSERT_TRUE(desktop->Click(Centre(dialog[u"resolutionList"])));
    ASSERT_TRUE(desktop->Keys({"Down", "Down", "Down", "Return"}));
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto frame = FrameRect();
            return frame && frame->right - frame->left == 1286 && frame->bottom - frame->top == 757;
        },
        5s))
        << "the frame did not take 1280x720";
    ASSERT_TRUE(desktop->Click(Centre(dialog[u"comfirm"])));
    ASSERT_TRUE(DialogGone("CCapResSelectDlg"));

    GoLive();
    const auto frame = FrameRect();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->left, 20);
    RgbImage picture;
    EXPECT_TRUE(StreamShowsRegion(CapturedRegion(*frame), picture))
        << "the stream does not show the screen under the 1280x720 frame";
    EXPECT_LT(picture.Count({0, 0, 640, 360}, kFrameBorder, 50), 50)
        << "the frame's border is broadcast";

    // "全屏": the frame goes and the whole monitor is broadcast.
    ChooseShareItem(u"windowsWnd");
    dialog = OpenedDialog("CCapResSelectDlg", u"shareDeskWnd.xml", {u"resolutionList", u"comfirm"});
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(desktop->Click(Centre(dialog[u"resolutionList"])));
    ASSERT_TRUE(desktop->Keys({"Down", "Return"}));
    ASSERT_TRUE(desktop->Click(Centre(dialog[u"comfirm"])));
    ASSERT_TRUE(DialogGone("CCapResSelectDlg"));
    EXPECT_TRUE(WaitUntil([&] { return !desktop->FindWindow("CaptureDlg", 100ms); }, 5s))
        << "the frame still shows for the whole monitor";
    EXPECT_TRUE(StreamShowsRegion({0, 0, kScreenWidth, kScreenHeight}, picture))
        << "the stream does not show the whole monitor";
}

TEST_F(SourceChoice, WindowShareDialogBroadcastsTheChosenWindow) {
    StartWindowManager();
    const std::string magenta = dir.File("magenta.png");
    ASSERT_EQ(ChildProcess::Run({"convert", "-size", "400x300", "xc:#E000E0", magenta}).exitCode,
              0);
    auto coloured =
        ChildProcess::Start({"display", "-title", "ZelMagenta", "-geometry", "+50+750", magenta},
                            {xvfb->Environment()}, dir.File("display.log"));
    ASSERT_TRUE(coloured);
    ASSERT_TRUE(desktop->FindWindow("ZelMagenta", 10s)) << "the coloured window did not show";
    LogIn();
    GoLive();

    ChooseShareItem(u"software");
    auto dialog = OpenedDialog("SOFTDLG", u"shareSoftWnd.xml", {u"softwareList", u"comfirm"});
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(desktop->Click(Centre(dialog[u"softwareList"])));
    ASSERT_TRUE(desktop->Type("ZelM"));
    ASSERT_TRUE(desktop->Keys({"Return"}));
    // The choice reaches the engine at once, before confirming.
    RgbImage picture;
    EXPECT_TRUE(StreamShows(
        [](const RgbImage& image) {
            return Near(image.Mean({200, 100, 440, 260}), kMagenta, 50);
        },
        picture))
        << Describe(picture.Mean({200, 100, 440, 260})) << " instead of the window's colour\n"
        << ProgramLog();
    ASSERT_TRUE(desktop->Click(Centre(dialog[u"comfirm"])));
    ASSERT_TRUE(DialogGone("SOFTDLG"));
    picture = GrabStreamFrame(rtmp->StreamUrl(kDemoAccount), dir);
    EXPECT_TRUE(Near(picture.Mean({200, 100, 440, 260}), kMagenta, 50))
        << "confirming lost the window";
}

// A window lying over the shared one stays out of the stream; minimised, its last picture
// stays; closed, the red notice says so and black goes on air, as chosen in the dialog.
TEST_F(SourceChoice, WindowShareKeepsCoveringWindowsOutAndAClosedWindowIsToldThenBlack) {
    StartWindowManager();
    const auto show = [&](const char* title, const char* colour, const char* size,
                          const char* where) {
        const std::string image = dir.File(std::string(title) + ".png");
        EXPECT_EQ(ChildProcess::Run({"convert", "-size", size, colour, image}).exitCode, 0);
        auto process = ChildProcess::Start({"display", "-title", title, "-geometry", where, image},
                                           {xvfb->Environment()}, dir.File("display.log"));
        EXPECT_TRUE(process && desktop->FindWindow(title, 10s)) << title << " did not show";
        return process;
    };
    auto shared = show("ZelMagenta", "xc:#E000E0", "400x300", "+50+700");
    ASSERT_TRUE(shared);
    auto cover = show("ZelCover", "xc:#0000FF", "250x400", "+20+650");
    ASSERT_TRUE(cover);
    LogIn();
    GoLive();

    ChooseShareItem(u"software");
    auto dialog =
        OpenedDialog("SOFTDLG", u"shareSoftWnd.xml", {u"softwareList", u"blackPic", u"comfirm"});
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(desktop->Click(Centre(dialog[u"blackPic"])));
    ASSERT_TRUE(desktop->Click(Centre(dialog[u"softwareList"])));
    ASSERT_TRUE(desktop->Type("ZelM"));
    ASSERT_TRUE(desktop->Keys({"Return"}));
    ASSERT_TRUE(desktop->Click(Centre(dialog[u"comfirm"])));
    ASSERT_TRUE(DialogGone("SOFTDLG"));
    // 400x300 fits the 640x360 stream as 480x360 from x = 80: the cover lies over its left part.
    const RECT coveredPart{100, 40, 280, 320};
    RgbImage picture;
    EXPECT_TRUE(StreamShows(
        [&](const RgbImage& image) {
            return Near(image.Mean(coveredPart), kMagenta, 50) &&
                   Near(image.Mean({360, 40, 540, 320}), kMagenta, 50);
        },
        picture))
        << Describe(picture.Mean(coveredPart)) << " where the covering window lies\n"
        << ProgramLog();

    const RECT notice = Offset(mainControls[u"pubmsgLabeldown"], mainOrigin);
    const auto noticePixels = [&] {
        const RgbImage shot = desktop->Grab();
        return shot.Empty() ? -1 : shot.Count(notice, kNoticeRed, 60);
    };
    EXPECT_LT(noticePixels(), 5) << "a notice before the window closed";

    // Minimised by the window manager: no pixels to take, so its last picture stays, untold.
    const auto sharedId = desktop->FindWindow("ZelMagenta", 1s);
    ASSERT_TRUE(sharedId);
    const std::vector<std::string> display = {xvfb->Environment()};
    ASSERT_EQ(
        ChildProcess::Run({"xdotool", "windowminimize", std::to_string(*sharedId)}, 5s, display)
            .exitCode,
        0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return ChildProcess::Run({"xdotool", "search", "--onlyvisible", "--name", "ZelMagenta"},
                                     5s, display)
                .output.empty();
        },
        5s))
        << "the window was not minimised";
    for (int look = 0; look < 2; ++look) {
        picture = GrabStreamFrame(rtmp->StreamUrl(kDemoAccount), dir);
        EXPECT_TRUE(Near(picture.Mean(coveredPart), kMagenta, 50))
            << Describe(picture.Mean(coveredPart)) << " while the window is minimised";
    }
    EXPECT_LT(noticePixels(), 5) << "a minimised window is not lost";
    shared->Stop();
    EXPECT_TRUE(WaitUntil([&] { return noticePixels() > 20; }, 20s))
        << "the lost window was not told\n"
        << ProgramLog();
    EXPECT_TRUE(StreamShows(
        [](const RgbImage& image) {
            return Near(image.Mean({0, 0, 640, 360}), kBlack, 30);
        },
        picture))
        << Describe(picture.Mean({0, 0, 640, 360})) << " instead of black\n"
        << ProgramLog();
    desktop->SavePng(mainId, ArtefactPath("e2e-window-share-lost.png"));
}

TEST_F(SourceChoice, CameraDialogBroadcastsTheTestPatternAndThePreviewFollows) {
    StartWindowManager();
    LogIn({"ZEL_ENGINE_TEST_CAMERA=1"});
    // Idle: the placeholder, no picture.
    const RgbImage idle = desktop->Grab();
    ASSERT_FALSE(idle.Empty());
    GoLive();

    ClickMain(u"camera_tab");
    ClickMain(u"camedevBtn");
    auto dialog = OpenedDialog("CameraDev", u"camedev.xml", {u"cameraList", u"comfirm"});
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(desktop->Click(Centre(dialog[u"comfirm"])));
    ASSERT_TRUE(DialogGone("CameraDev"));

    // Colour bars: yellow, cyan and magenta, none of which the desktop shows.
    const auto bars = [](const RgbImage& image, const RECT& area) {
        return image.Count(area, {235, 235, 16}, 60) > 50 &&
               image.Count(area, {16, 235, 235}, 60) > 50 &&
               image.Count(area, {235, 16, 235}, 60) > 50;
    };
    RgbImage picture;
    EXPECT_TRUE(StreamShows(
        [&](const RgbImage& image) {
            return bars(image, {0, 0, 640, 360});
        },
        picture))
        << "no colour bars in the stream\n"
        << ProgramLog();
    EXPECT_FALSE(bars(idle, PreviewArea())) << "bars before going live";
    RgbImage shot;
    EXPECT_TRUE(WaitUntil(
        [&] {
            shot = desktop->Grab();
            return !shot.Empty() && bars(shot, PreviewArea());
        },
        10s))
        << "the preview does not show the broadcast picture";
    EXPECT_TRUE(desktop->SavePng(mainId, ArtefactPath("e2e-camera-preview.png")));
}

// The publisher's client id on the server: a new connection gets a new one.
std::string PublisherId(const std::string& stats) {
    const std::size_t stream = stats.find(std::string("<name>") + kDemoAccount + "</name>");
    if (stream == std::string::npos) {
        return {};
    }
    const std::size_t id = stats.find("<id>", stream);
    const std::size_t end = stats.find("</id>", id);
    return id == std::string::npos || end == std::string::npos ? std::string()
                                                               : stats.substr(id + 4, end - id - 4);
}

TEST_F(SourceChoice, MediaFileFromTheFileDialogPlaysAndStartsOverOnTheSameConnection) {
    // Three seconds of red, then three of blue.
    const std::string clip = dir.File("clip.mp4");
    ASSERT_EQ(ChildProcess::Run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                 "color=c=red:s=320x180:r=25:d=3", "-f", "lavfi", "-i",
                                 "color=c=blue:s=320x180:r=25:d=3", "-filter_complex",
                                 "[0][1]concat=n=2:v=1:a=0", "-c:v", "libx264", "-pix_fmt",
                                 "yuv420p", "-y", clip},
                                60s)
                  .exitCode,
              0);
    StartWindowManager();
    LogIn();
    GoLive();
    const std::string publisher = PublisherId(rtmp->FetchStats());
    ASSERT_FALSE(publisher.empty()) << rtmp->FetchStats();

    ClickMain(u"file_tab");
    ClickMain(u"mediaBtn");
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string focused = desktop->FocusedWindowName();
            return !focused.empty() && focused != "Zelcast";
        },
        10s))
        << "no file dialog";
    ASSERT_TRUE(desktop->Type(clip));
    ASSERT_TRUE(desktop->Keys({"Return"}));

    const RECT middle{160, 90, 480, 270};
    const auto shows = [&](Rgb colour) {
        return [colour, middle](const RgbImage& image) {
            return Near(image.Mean(middle), colour, 60);
        };
    };
    RgbImage picture;
    // The first picture may come from either half: the stream's reader waits for a key frame.
    EXPECT_TRUE(StreamShows(
        [&](const RgbImage& image) { return shows(kRed)(image) || shows(kBlue)(image); }, picture))
        << "the file never came\n"
        << ProgramLog();
    // The preview shows what goes out.
    RgbImage shot;
    EXPECT_TRUE(WaitUntil(
        [&] {
            shot = desktop->Grab();
            return !shot.Empty() && (Near(shot.Mean(PreviewArea()), kRed, 60) ||
                                     Near(shot.Mean(PreviewArea()), kBlue, 60));
        },
        10s))
        << Describe(shot.Mean(PreviewArea())) << " in the preview";
    EXPECT_TRUE(StreamShows(shows(kBlue), picture)) << "the file's blue never came";
    // At its end the file starts over: red again.
    EXPECT_TRUE(StreamShows(shows(kRed), picture)) << "the file did not start over\n"
                                                   << ProgramLog();
    EXPECT_EQ(PublisherId(rtmp->FetchStats()), publisher) << "the broadcast reconnected";
}

class FrameResize : public SourceChoice, public ::testing::WithParamInterface<bool> {};

TEST_P(FrameResize, CornerDragGrowsTheFrameItsLabelsAndTheBroadcastRegion) {
    if (GetParam()) {
        StartWindowManager();
    }
    LogIn();
    DragFrameTo({20, 100});
    const auto before = FrameRect();
    ASSERT_TRUE(before);
    ASSERT_EQ(before->right - before->left, 646);
    GoLive();
    RgbImage picture;
    EXPECT_TRUE(StreamShows(
        [](const RgbImage& image) {
            return Near(image.Mean({0, 300, 640, 360}), kTopColour, 40);
        },
        picture));

    // Grow the capture area to 864 x 486 (16:9, as the stream) by the bottom-right corner.
    const POINT corner{before->right - 2, before->bottom - 2};
    ASSERT_TRUE(desktop->Drag(corner, {corner.x + 224, corner.y + 126}));
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto now = FrameRect();
            return now && now->right - now->left == 870 && now->bottom - now->top == 523;
        },
        5s))
        << "the frame did not follow its corner";
    const auto after = FrameRect();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->left, 20);
    EXPECT_EQ(after->top, 100);

    // The labels read the new size: the bar looks like the skin drawn with 864 x 486 more
    // than with 640 x 360.
    const RgbImage shot = desktop->Grab();
    ASSERT_FALSE(shot.Empty());
    const RECT bar{0, 0, 870, 31};
    const auto drawn = [](const char16_t* width, const char16_t* height) {
        return RenderSkin(u"capture.xml", {870, 523},
                          {{u"widthLabel", width}, {u"heightLabel", height}});
    };
    const RgbImage newLabels = drawn(u"864", u"486");
    const RgbImage oldLabels = drawn(u"640", u"360");
    EXPECT_LT(newLabels.Differences(bar, shot, {after->left, after->top}, 60),
              oldLabels.Differences(bar, shot, {after->left, after->top}, 60))
        << "the labels did not follow";

    // The stream, still 640 x 360, shows the larger region: its bottom now reaches the blue.
    EXPECT_TRUE(StreamShowsRegion(CapturedRegion(*after), picture))
        << "the stream does not show the resized region";
    EXPECT_TRUE(Near(picture.Mean({0, 330, 640, 360}), kBottomColour, 40))
        << Describe(picture.Mean({0, 330, 640, 360}));
    EXPECT_EQ(StreamSize(rtmp->StreamUrl(kDemoAccount)), "640,360");
}

INSTANTIATE_TEST_SUITE_P(WindowManager, FrameResize, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("Openbox")
                                                : std::string("NoWindowManager");
                         });

} // namespace
} // namespace zeltest
