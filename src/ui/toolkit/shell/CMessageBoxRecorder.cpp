/*
 * Records message boxes and gives each the configured answer. The constructor registers the object
 * for Active, the destructor clears it, and m_lock guards the list and the answer.
 */
#include "ui/toolkit/shell/CMessageBoxRecorder.h"

#include <atomic>

namespace {
std::atomic<CMessageBoxRecorder*> g_active{nullptr};
}

CMessageBoxRecorder::CMessageBoxRecorder(int answer) : m_answer(answer) {
    g_active = this;
}

CMessageBoxRecorder::~CMessageBoxRecorder() {
    g_active = nullptr;
}

std::vector<CMessageBoxRecorder::Box> CMessageBoxRecorder::Boxes() const {
    // The copy is made under the lock, so callers can read it while boxes are still being
    // recorded.
    std::lock_guard lock(m_lock);
    return m_boxes;
}

void CMessageBoxRecorder::SetAnswer(int answer) {
    std::lock_guard lock(m_lock);
    m_answer = answer;
}

CMessageBoxRecorder* CMessageBoxRecorder::Active() {
    return g_active;
}

int CMessageBoxRecorder::Record(Box box) {
    std::lock_guard lock(m_lock);
    m_boxes.push_back(std::move(box));
    return m_answer;
}
