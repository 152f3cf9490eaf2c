#pragma once

#include <QEventLoop>

// Toolkit internal: one running message loop (the program's, or a modal window's).
class CMessageLoopFrame {
public:
    explicit CMessageLoopFrame(bool modal) : m_modal(modal) {}
    QEventLoop loop;
    const bool m_modal;
};
