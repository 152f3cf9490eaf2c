#include "ui/toolkit/window/CUiThread.h"

#include "ui/toolkit/window/CMessageLoopFrame.h"
#include "ui/toolkit/window/QtPlatformChoice.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFont>
#include <QPalette>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

namespace {

const QEvent::Type kTaskEvent = static_cast<QEvent::Type>(QEvent::User + 401);

class CTaskEvent : public QEvent {
public:
    explicit CTaskEvent(std::function<void()> task) : QEvent(kTaskEvent), m_task(std::move(task)) {}
    std::function<void()> m_task;
};

// Lives on the user interface thread; posted tasks are its events, so they keep their order.
class CTaskReceiver : public QObject {
protected:
    void customEvent(QEvent* event) override {
        if (event->type() == kTaskEvent) {
            static_cast<CTaskEvent*>(event)->m_task();
        }
    }
};

// The application object's command line: the program's own argument carries login data, which
// Qt must not read as options.
int g_argc = 1;
char g_arg0[] = "zelcast";
char g_platformOption[] = "-platform";
char g_platform[8] = "";
char* g_argv[] = {g_arg0, nullptr, nullptr, nullptr};

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The platform chosen for the windows, as an option of the application's command line (the
// environment stays as it was for the programs this one starts).
void ChoosePlatform() {
    const std::string platform = QtPlatformChoice(
        Environment("QT_QPA_PLATFORM"), Environment("WAYLAND_DISPLAY"), Environment("DISPLAY"));
    if (platform.empty() || platform.size() >= sizeof g_platform) {
        return;
    }
    platform.copy(g_platform, sizeof g_platform - 1);
    g_argv[1] = g_platformOption;
    g_argv[2] = g_platform;
    g_argc = 3;
}

// Qt's own dialogs (message boxes, file pickers, list pop-ups) in the skins' dark colours.
void ApplyDarkLook() {
    QApplication::setStyle(QStringLiteral("Fusion"));
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x1E, 0x20, 0x29));
    palette.setColor(QPalette::WindowText, QColor(0xE6, 0xE8, 0xEF));
    palette.setColor(QPalette::Base, QColor(0x16, 0x17, 0x1D));
    palette.setColor(QPalette::AlternateBase, QColor(0x23, 0x25, 0x2E));
    palette.setColor(QPalette::Text, QColor(0xE6, 0xE8, 0xEF));
    palette.setColor(QPalette::Button, QColor(0x2A, 0x2D, 0x38));
    palette.setColor(QPalette::ButtonText, QColor(0xE6, 0xE8, 0xEF));
    palette.setColor(QPalette::Highlight, QColor(0x2F, 0x6F, 0xED));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0x2A, 0x2D, 0x38));
    palette.setColor(QPalette::ToolTipText, QColor(0xE6, 0xE8, 0xEF));
    palette.setColor(QPalette::PlaceholderText, QColor(0x6B, 0x70, 0x80));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x6B, 0x70, 0x80));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x6B, 0x70, 0x80));
    QApplication::setPalette(palette);
}

// Qt's own notes (a platform without size hints, a runtime folder's permissions) are noise
// for a presenter: standard error gets them with ZEL_VERBOSE=1, and Qt's errors always.
void QuietQtMessages(QtMsgType type, const QMessageLogContext& /*context*/, const QString& text) {
    static const bool verbose = qEnvironmentVariable("ZEL_VERBOSE") == QLatin1String("1");
    if (verbose || type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
}

QApplication* g_app = nullptr;
CTaskReceiver* g_receiver = nullptr;
std::mutex g_appLock;

} // namespace

CUiThread& CUiThread::Instance() {
    static CUiThread instance;
    return instance;
}

void CUiThread::EnsureApplication() {
    std::lock_guard lock(g_appLock);
    if (g_app != nullptr) {
        return;
    }
    g_app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (g_app == nullptr) {
        qInstallMessageHandler(QuietQtMessages);
        ChoosePlatform();
        g_app = new QApplication(g_argc, g_argv);
    }
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
    ApplyDarkLook();
    g_receiver = new CTaskReceiver;
}

bool CUiThread::HasApplication() const {
    std::lock_guard lock(g_appLock);
    return g_app != nullptr;
}

bool CUiThread::IsUiThread() const {
    std::lock_guard lock(g_appLock);
    return g_app != nullptr && QThread::currentThread() == g_app->thread();
}

void CUiThread::Shutdown() {
    CTaskReceiver* receiver = nullptr;
    QApplication* app = nullptr;
    {
        std::lock_guard lock(g_appLock);
        std::swap(receiver, g_receiver);
        std::swap(app, g_app);
    }
    // Outside the lock: deleting the receiver discards the tasks still queued, and what they
    // hold (drop handlers of posted messages, promises of waiting threads) runs now.
    delete receiver;
    if (app != nullptr && app == QCoreApplication::instance()) {
        delete app;
    }
}

bool CUiThread::Post(std::function<void()> task) {
    std::lock_guard lock(g_appLock);
    if (g_receiver == nullptr) {
        return false;
    }
    QCoreApplication::postEvent(g_receiver, new CTaskEvent(std::move(task)));
    return true;
}

bool CUiThread::Run(const std::function<void()>& task) {
    if (IsUiThread()) {
        task();
        return true;
    }
    // The task owns the promise: a task discarded unrun (Shutdown) breaks it, which wakes the
    // caller instead of leaving it waiting for ever.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    if (!Post([&task, done = std::move(done)] {
            task();
            done->set_value();
        })) {
        return false;
    }
    try {
        finished.get();
        return true;
    } catch (const std::future_error&) {
        return false;
    }
}

void CUiThread::PostQuit(int exitCode) {
    Post([this, exitCode] { OnQuit(exitCode); });
}

void CUiThread::OnQuit(int exitCode) {
    if (m_loops.empty()) {
        m_pendingQuit = exitCode;
        return;
    }
    CMessageLoopFrame* top = m_loops.back();
    top->loop.exit(exitCode);
    if (top->m_modal) {
        // A modal loop gives way; the request travels on to the loop around it.
        PostQuit(exitCode);
    }
}

std::unique_ptr<CMessageLoopFrame> CUiThread::NewLoop(bool modal) {
    EnsureApplication();
    return std::make_unique<CMessageLoopFrame>(modal);
}

int CUiThread::Exec(CMessageLoopFrame& frame) {
    if (!frame.m_modal && m_pendingQuit) {
        int code = *m_pendingQuit;
        m_pendingQuit.reset();
        return code;
    }
    m_loops.push_back(&frame);
    int code = frame.loop.exec();
    m_loops.erase(std::find(m_loops.begin(), m_loops.end(), &frame));
    return code;
}

void CUiThread::Exit(CMessageLoopFrame& frame, int code) {
    frame.loop.exit(code);
}

HWND CUiThread::Register(CWindowWnd* window, HWND parent) {
    std::lock_guard lock(m_lock);
    HWND hWnd = reinterpret_cast<HWND>(m_nextHandle++);
    m_windows[hWnd] = Entry{window, parent};
    return hWnd;
}

void CUiThread::Unregister(HWND hWnd) {
    std::lock_guard lock(m_lock);
    m_windows.erase(hWnd);
}

CWindowWnd* CUiThread::Find(HWND hWnd) const {
    std::lock_guard lock(m_lock);
    auto it = m_windows.find(hWnd);
    return it == m_windows.end() ? nullptr : it->second.window;
}

std::vector<HWND> CUiThread::ChildrenOf(HWND parent) const {
    std::lock_guard lock(m_lock);
    std::vector<HWND> children;
    for (const auto& [hWnd, entry] : m_windows) {
        if (entry.parent == parent) {
            children.push_back(hWnd);
        }
    }
    return children;
}

bool CUiThread::IsAlive(HWND hWnd) const {
    std::lock_guard lock(m_lock);
    return m_windows.count(hWnd) != 0;
}

std::optional<HWND> CUiThread::ParentOf(HWND hWnd) const {
    std::lock_guard lock(m_lock);
    auto it = m_windows.find(hWnd);
    if (it == m_windows.end()) {
        return std::nullopt;
    }
    return it->second.parent;
}
