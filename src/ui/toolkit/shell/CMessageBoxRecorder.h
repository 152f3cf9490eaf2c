#pragma once

#include "ui/toolkit/window/WinTypes.h"

#include <mutex>
#include <string>
#include <vector>

// Test seam: while one exists, MessageBox shows nothing; it records each box (on the calling
// thread, at once) and answers it with the configured answer. One at a time.
class CMessageBoxRecorder {
public:
    struct Box {
        std::u16string text;
        std::u16string caption;
        HWND owner = nullptr;
        UINT type = 0;
    };

    explicit CMessageBoxRecorder(int answer = 1 /* IDOK */);
    ~CMessageBoxRecorder();

    CMessageBoxRecorder(const CMessageBoxRecorder&) = delete;
    CMessageBoxRecorder& operator=(const CMessageBoxRecorder&) = delete;

    std::vector<Box> Boxes() const;
    void SetAnswer(int answer);

    // MessageBox's side: the active recorder, or null.
    static CMessageBoxRecorder* Active();
    int Record(Box box);

private:
    mutable std::mutex m_lock;
    std::vector<Box> m_boxes;
    int m_answer;
};
