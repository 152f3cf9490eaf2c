/*
 * Answers file dialog requests from a queue and keeps a list of them. Construction makes the
 * object the one Active returns and destruction clears that, while m_lock guards both lists.
 */
#include "ui/toolkit/shell/CFileDialogRecorder.h"

#include <atomic>

namespace {
std::atomic<CFileDialogRecorder*> g_active{nullptr};
}

CFileDialogRecorder::CFileDialogRecorder() {
    g_active = this;
}

CFileDialogRecorder::~CFileDialogRecorder() {
    g_active = nullptr;
}

void CFileDialogRecorder::QueueAnswer(std::optional<std::u16string> path) {
    std::lock_guard lock(m_lock);
    m_answers.push_back(std::move(path));
}

std::vector<CFileDialogRecorder::Request> CFileDialogRecorder::Requests() const {
    std::lock_guard lock(m_lock);
    return m_requests;
}

CFileDialogRecorder* CFileDialogRecorder::Active() {
    return g_active;
}

std::optional<std::u16string> CFileDialogRecorder::Answer(Request request) {
    // Recording and taking the answer share one lock, so requests and answers keep the same order
    // across threads.
    std::lock_guard lock(m_lock);
    m_requests.push_back(std::move(request));
    if (m_answers.empty()) {
        return std::nullopt;
    }
    std::optional<std::u16string> answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}
