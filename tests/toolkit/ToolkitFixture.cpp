/*
 * Gives each test its own folder of skin files, points the process-wide toolkit settings at it and
 * runs Qt's events on the test's thread. The recording window notes notifications and custom
 * messages as they come and then calls the test's hook, if set, so that a test can act from inside
 * a handler. SetUp has to run before a skin is written or a window created, and TearDown lets
 * pending events run before the folder goes.
 */
#include "ToolkitFixture.h"

#include "ui/toolkit/controls/CControlUI.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/window/WindowMessages.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>
#include <cstdlib>
#include <fstream>
#include <random>

const char* const kBasicSkin = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,200" caption="0,0,0,30" sizebox="4,4,4,4" mininfo="120,80">
  <Font id="0" name="Noto Sans CJK SC" size="13" default="true"/>
  <VerticalLayout name="root" bkcolor="#FF202020">
    <HorizontalLayout name="titlebar" height="30">
      <Label name="title" text="标题"/>
      <Button name="closebtn" width="30" text="X" tooltip="关闭"/>
    </HorizontalLayout>
    <HorizontalLayout name="body" childpadding="10" inset="5,5,5,5">
      <Option name="nsopen" group="ns" width="50"/>
      <Option name="nsclose" group="ns" width="50" selected="true"/>
      <Option name="solo" width="50"/>
      <Combo name="list" width="100" height="24">
        <ListLabelElement name="first" text="一"/>
        <ListLabelElement name="second" text="二"/>
      </Combo>
    </HorizontalLayout>
    <Slider name="slidervolume" height="20" min="0" max="100" value="30"/>
  </VerticalLayout>
</Window>
)";

void ToolkitTest::SetUp() {
    // The 0 keeps a value already in the environment, so the same tests can be run on a real X
    // server.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::random_device random;
    m_dir = std::filesystem::temp_directory_path() /
            ("zel-toolkit-" + std::to_string(getpid()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(m_dir / "images");
    // These settings outlast a test, so an archive or resource type set by the one before must be
    // undone here.
    CPaintManagerUI::SetInstance(nullptr);
    CPaintManagerUI::SetResourceZip(nullptr, 0);
    CPaintManagerUI::SetResourceType(UILIB_FILE);
    CPaintManagerUI::SetResourcePath(U16(m_dir.string()));
}

void ToolkitTest::TearDown() {
    Pump();
    // With an error code given, a removal that fails does not throw and does not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

void ToolkitTest::WriteSkin(const std::string& name, const std::string& xml) {
    // The name may contain subfolders, which are made on the way.
    std::filesystem::create_directories((m_dir / name).parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    std::ofstream(m_dir / name, std::ios::binary) << xml;
}

bool ToolkitTest::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is asked before the clock, so one that came true in the last round still
    // counts.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is due; the sleep keeps the loop from
        // spinning.
        QThread::msleep(1);
    }
    return true;
}

void ToolkitTest::Pump() {
    // Handling one event may queue another. Three rounds cover short chains; anything longer needs
    // PumpUntil.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

void CRecordingWnd::Notify(TNotifyUI& msg) {
    // Recorded before the hook runs, so notifications raised inside the hook come after this one
    // in the list.
    m_notifications.push_back(msg.sType + u":" +
                              (msg.pSender != nullptr ? msg.pSender->GetName() : u""));
    if (m_onNotify) {
        m_onNotify(msg);
    }
    WindowImplBase::Notify(msg);
}

void CRecordingWnd::OnClick(TNotifyUI& msg) {
    m_clicks.push_back(msg.pSender->GetName());
}

LRESULT CRecordingWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
    if (msg >= WM_USER || msg == WM_STYLECHANGED) {
        m_messages.push_back({msg, wParam, lParam, std::this_thread::get_id()});
        if (m_onMessage) {
            m_onMessage(msg);
        }
    }
    // WM_TIMER lies below WM_USER, so the branch above does not catch it.
    if (msg == WM_TIMER) {
        m_timers.push_back(wParam);
    }
    bHandled = msg == m_handledMessage;
    // 42 is an answer a test can recognise as coming from this handler.
    return bHandled ? 42 : 0;
}

void CRecordingWnd::OnFinalMessage(HWND hWnd) {
    m_finalMessage = true;
    WindowImplBase::OnFinalMessage(hWnd);
}

std::u16string U16(const std::string& utf8) {
    return QString::fromStdString(utf8).toStdU16String();
}

std::string U8(const std::u16string& text) {
    return QString::fromStdU16String(text).toStdString();
}
