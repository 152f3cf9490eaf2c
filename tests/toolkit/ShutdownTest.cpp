// Its own program: the toolkit ends here (CPaintManagerUI::Term), which no other test may see.
#include "ToolkitFixture.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/shell/MessageBox.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>

class ShutdownTest : public ToolkitTest {};

// At the end of the program nothing is left hanging: a buffer still queued is freed once, and
// threads waiting for the user interface thread (SendMessage, a message box) go on.
TEST_F(ShutdownTest, TermFreesQueuedBuffersAndLetsWaitingThreadsGo) {
    WriteSkin("basic.xml", kBasicSkin);
    auto* wnd = new CRecordingWnd(u"basic.xml");
    ASSERT_NE(wnd->Create(nullptr, u"ending", UI_WNDSTYLE_FRAME, 0), nullptr);
    const HWND hWnd = wnd->GetHWND();
    Pump();

    std::atomic<int> drops{0};
    ASSERT_TRUE(::PostMessage(hWnd, WM_USER + 9, 0, 0, [&drops] { ++drops; }));
    // Detached, with futures that never block: a thread left waiting fails the test, not hangs it.
    auto queued = std::make_shared<std::atomic<int>>(0);
    auto detached = [queued](std::function<int()> call) {
        auto result = std::make_shared<std::promise<int>>();
        std::future<int> future = result->get_future();
        std::thread([queued, call = std::move(call), result] {
            ++*queued;
            result->set_value(call());
        }).detach();
        return future;
    };
    std::future<int> sent =
        detached([hWnd] { return static_cast<int>(::SendMessage(hWnd, WM_USER + 10, 0, 0)); });
    std::future<int> boxed =
        detached([] { return MessageBox(nullptr, u"请求数据失败！", u"提示", MB_OK); });
    // Not pumped: both requests stay queued until the end. (One that comes after Term is
    // refused at once, with the same answer, so the pause only makes the queued case usual.)
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (*queued < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(*queued, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    delete wnd;
    CPaintManagerUI::Term();

    EXPECT_EQ(drops, 1);
    ASSERT_EQ(boxed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_EQ(sent.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(sent.get(), 0);
    EXPECT_EQ(boxed.get(), 0) << "a box that was never shown is not answered OK";
    EXPECT_FALSE(::PostMessage(hWnd, WM_USER + 9, 0, 0, [&drops] { ++drops; }));
    EXPECT_EQ(drops, 2);
}
