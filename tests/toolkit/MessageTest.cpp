/*
 * Exercises the Win32-style calls for posting, sending, timers and quitting against a recording
 * window on the UI thread. Posted messages wait in a queue until this thread pumps, which lets the
 * tests destroy the window in between; a sent one holds the calling worker until this thread has
 * answered. The window records messages with the thread they arrived on, and answers 42 to the one
 * message it is told to handle.
 */
#include "ToolkitFixture.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowMessages.h"

#include <thread>

class MessageTest : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        WriteSkin("basic.xml", kBasicSkin);
        ASSERT_NE(m_wnd.Create(nullptr, u"messages", UI_WNDSTYLE_FRAME, 0), nullptr);
    }
    CRecordingWnd m_wnd{u"basic.xml"};
};

TEST_F(MessageTest, MessagesPostedFromAnotherThreadArriveOnTheUiThreadInOrder) {
    const HWND hWnd = m_wnd.GetHWND();
    constexpr int kCount = 200;
    std::thread worker([hWnd] {
        for (int i = 0; i < kCount; ++i) {
            ::PostMessage(hWnd, UM_ENGINE_EVENT, 12, i);
        }
    });
    // Joined before the first pump, so all 200 messages have been posted before this thread starts
    // to take them.
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return m_wnd.m_messages.size() == kCount; }));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(m_wnd.m_messages[i].msg, UM_ENGINE_EVENT);
        EXPECT_EQ(m_wnd.m_messages[i].lParam, i);
        EXPECT_EQ(m_wnd.m_messages[i].thread, std::this_thread::get_id());
    }
}

TEST_F(MessageTest, PostingToAWindowThatIsGoneDropsTheMessage) {
    const HWND hWnd = m_wnd.GetHWND();
    EXPECT_TRUE(::PostMessage(hWnd, WM_USER + 9, 1, 0)); // queued, then the window goes
    ::DestroyWindow(hWnd);
    EXPECT_FALSE(::IsWindow(hWnd));
    EXPECT_FALSE(::PostMessage(hWnd, WM_USER + 9, 2, 0));
    Pump();
    EXPECT_TRUE(m_wnd.m_messages.empty());
    EXPECT_TRUE(m_wnd.m_finalMessage);
}

// A heap buffer in a posted message is freed exactly once, by the receiver or by the drop
// handler, whatever happens to the window.
TEST_F(MessageTest, DropHandlerRunsOnceExactlyWhenTheMessageDoesNotArrive) {
    // When the window is destroyed in relation to the post: not at all, before it, or after it but
    // before the pump.
    enum class Fate { Arrives, GoneBeforePosting, GoneBeforeArriving };
    const struct {
        const char* name;
        Fate fate;
        bool posted;
        int drops;
        size_t messages;
    } cases[] = {
        {"arrives", Fate::Arrives, true, 0, 1},
        {"window gone before posting", Fate::GoneBeforePosting, false, 1, 0},
        {"window gone before arriving", Fate::GoneBeforeArriving, true, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingWnd wnd{u"basic.xml"};
        ASSERT_NE(wnd.Create(nullptr, u"drops", UI_WNDSTYLE_FRAME, 0), nullptr);
        const HWND hWnd = wnd.GetHWND();
        if (c.fate == Fate::GoneBeforePosting) {
            ::DestroyWindow(hWnd);
        }
        // A plain int will do, because the worker is joined before this thread reads it or can
        // change it.
        int drops = 0;
        // -1 means the post has not returned yet; a refused post has to leave 1 here.
        int dropsWhenPostReturned = -1;
        std::thread worker([&] {
            EXPECT_EQ(::PostMessage(hWnd, WM_USER + 9, 7, 0, [&drops] { ++drops; }), c.posted);
            dropsWhenPostReturned = drops;
        });
        worker.join();
        // The message is queued by now and nothing has pumped, so it can no longer arrive and has
        // to be dropped.
        if (c.fate == Fate::GoneBeforeArriving) {
            ::DestroyWindow(hWnd);
        }
        Pump();
        EXPECT_EQ(drops, c.drops);
        EXPECT_EQ(wnd.m_messages.size(), c.messages);
        if (!c.posted) {
            EXPECT_EQ(dropsWhenPostReturned, 1) << "a refused message is dropped before false";
        }
    }
}

TEST_F(MessageTest, HandledFlagStopsTheDefaultHandling) {
    // Unhandled, WM_CLOSE reaches the default handling, which destroys the window.
    m_wnd.m_handledMessage = WM_CLOSE;
    EXPECT_EQ(m_wnd.SendMessage(WM_CLOSE), 42);
    EXPECT_TRUE(::IsWindow(m_wnd.GetHWND()));
    m_wnd.m_handledMessage = 0;
    m_wnd.SendMessage(WM_CLOSE);
    EXPECT_FALSE(::IsWindow(m_wnd.GetHWND()));
}

TEST_F(MessageTest, SendMessageFromAWorkerWaitsForTheUiThreadsAnswer) {
    m_wnd.m_handledMessage = WM_USER + 1;
    const HWND hWnd = m_wnd.GetHWND();
    // -1 stands for no answer yet, so it has to differ from the 42 expected.
    std::atomic<LRESULT> answer{-1};
    std::thread worker([&] { answer = ::SendMessage(hWnd, WM_USER + 1, 3, 4); });
    // The worker's call returns only after this thread has handled the message, so joining without
    // pumping would never end.
    ASSERT_TRUE(PumpUntil([&] { return answer != -1; }));
    worker.join();
    EXPECT_EQ(answer, 42);
    ASSERT_EQ(m_wnd.m_messages.size(), 1u);
    EXPECT_EQ(m_wnd.m_messages[0].thread, std::this_thread::get_id());
}

TEST_F(MessageTest, TimerTicksWithItsIdUntilKilled) {
    const HWND hWnd = m_wnd.GetHWND();
    ASSERT_TRUE(::SetTimer(hWnd, 2, 10));
    ASSERT_TRUE(PumpUntil([&] { return m_wnd.m_timers.size() >= 3; }));
    EXPECT_EQ(m_wnd.m_timers, std::vector<UINT_PTR>(m_wnd.m_timers.size(), 2));
    EXPECT_TRUE(::KillTimer(hWnd, 2));
    // The first call removed the timer, so there is none left to kill.
    EXPECT_FALSE(::KillTimer(hWnd, 2));
    const size_t ticks = m_wnd.m_timers.size();
    // The condition is never met, so this pumps for the full 60 ms, time for several 10 ms ticks
    // if the timer still ran.
    PumpUntil([] { return false; }, std::chrono::milliseconds(60));
    EXPECT_EQ(m_wnd.m_timers.size(), ticks);
    EXPECT_FALSE(::SetTimer(nullptr, 2, 10));
}

TEST_F(MessageTest, MessageLoopReturnsTheQuitCode) {
    ::PostQuitMessage(5); // posted before the loop runs: the loop ends at once
    EXPECT_EQ(CPaintManagerUI::MessageLoop(), 5);

    std::thread worker([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::PostQuitMessage(2);
    });
    // The first loop used up the 5, so this one has to run until the worker's 2 arrives.
    EXPECT_EQ(CPaintManagerUI::MessageLoop(), 2);
    worker.join();
}
