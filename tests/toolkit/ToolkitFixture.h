#pragma once

#include "ui/toolkit/window/WindowImplBase.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// Every toolkit test runs on the Qt offscreen platform with a private skin folder; the test's
// own thread is the user interface thread.
class ToolkitTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a skin file (UTF-8) into the test's skin folder.
    void WriteSkin(const std::string& name, const std::string& xml);
    const std::filesystem::path& SkinDir() const { return m_dir; }

    // Runs the user interface thread's events until `done` holds or the time is up.
    static bool PumpUntil(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Runs the events that are due now.
    static void Pump();

private:
    std::filesystem::path m_dir;
};

// A small skin with a caption, a close button, two grouped options, a lone option, a list and
// a slider: 300 x 200, caption 30 high, size box 4 wide.
extern const char* const kBasicSkin;

// A skinned window that records what reaches it.
class CRecordingWnd : public WindowImplBase {
public:
    explicit CRecordingWnd(std::u16string skin) : m_skin(std::move(skin)) {}

    struct Message {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        std::thread::id thread;
    };

    std::vector<std::u16string> m_clicks;        // OnClick: sender names
    std::vector<std::u16string> m_notifications; // every Notify: "type:sender"
    std::vector<Message> m_messages; // HandleCustomMessage: WM_STYLECHANGED, WM_USER and above
    std::function<void(UINT)> m_onMessage;
    std::vector<UINT_PTR> m_timers;
    bool m_initialised = false;
    bool m_finalMessage = false;
    UINT m_handledMessage = 0; // HandleCustomMessage marks this one handled
    std::function<void(TNotifyUI&)> m_onNotify;

    void Notify(TNotifyUI& msg) override;
    void OnClick(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

protected:
    std::u16string GetWindowClassName() const override { return u"RecordingWnd"; }
    std::u16string GetSkinFile() override { return m_skin; }
    void InitWindow() override { m_initialised = true; }
    void OnFinalMessage(HWND hWnd) override;

private:
    std::u16string m_skin;
};

std::u16string U16(const std::string& utf8);

inline void PrintTo(const RECT& r, std::ostream* os) {
    *os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}
inline void PrintTo(const POINT& p, std::ostream* os) {
    *os << "(" << p.x << "," << p.y << ")";
}
std::string U8(const std::u16string& text);
