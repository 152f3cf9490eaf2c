#include "PeerUtil.h"
#include "ScriptedHttpServer.h"
#include "TempDir.h"
#include "account/CHwndNotifyWindow.h"
#include "net/CHttpConnect.h"
#include "ui/toolkit/window/CWindowWnd.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr UINT kProgressMessage = 0x0401;

// A plain toolkit window that notes the progress messages it receives, and on which thread.
class CProgressWnd : public CWindowWnd {
public:
    struct Received {
        WPARAM bytes;
        LPARAM lParam;
        std::thread::id thread;
    };

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg != kProgressMessage) {
            return CWindowWnd::HandleMessage(msg, wParam, lParam);
        }
        received.push_back({wParam, lParam, std::this_thread::get_id()});
        return 0;
    }

    std::vector<Received> received; // user interface thread only

protected:
    std::u16string GetWindowClassName() const override { return u"ProgressWnd"; }
};

// A download on a worker thread reports to a window through the toolkit's posted messages:
// the worker never waits for the window, and the window gets every running total, in order,
// on the user interface thread (this test's thread).
TEST(DownloadProgressWindow, ProgressArrivesAsPostedMessagesOnTheUiThread) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::unsetenv("http_proxy");
    auto server = zeltest::ScriptedHttpServer::Start();
    ASSERT_NE(server, nullptr);
    const std::string payload(10000, 'z');
    server->SetReply(zeltest::ScriptedHttpServer::Answer("HTTP/1.1 200 OK", payload));
    zeltest::TempDir dir("zelprogress");

    CProgressWnd window;
    ASSERT_NE(window.Create(nullptr, u"progress", WS_POPUP, 0), nullptr);
    CHwndNotifyWindow target(window.GetHWND());
    std::atomic<bool> finished{false};
    bool downloaded = false;
    std::thread downloader([&] {
        CHttpConnect http(HttpTimeouts{2000, 5000});
        http.SetNotifyWnd(&target);
        http.SetNotifyMsg(kProgressMessage);
        downloaded = http.DownloadFile(server->BaseUrl() + "/p.bin", dir.File("p.bin"));
        finished = true;
    });
    // This thread handles no message until the download is over.
    const bool ended = zeltest::WaitUntil([&] { return finished.load(); }, 10s);
    downloader.join();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(downloaded);
    EXPECT_TRUE(window.received.empty());

    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            QCoreApplication::processEvents();
            return !window.received.empty() && window.received.back().bytes == payload.size();
        },
        5s));
    WPARAM previous = 0;
    for (const CProgressWnd::Received& message : window.received) {
        EXPECT_GT(message.bytes, previous);
        EXPECT_EQ(message.lParam, 0);
        EXPECT_EQ(message.thread, std::this_thread::get_id());
        previous = message.bytes;
    }
}

} // namespace
