#pragma once

#include "ui/toolkit/window/WinTypes.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Test seam: while one exists, GetOpenFileNameW and SHBrowseForFolderW show nothing; each
// takes the next queued answer (a path, or nullopt for "cancelled"; cancelled when none is
// queued) and is recorded. One at a time.
class CFileDialogRecorder {
public:
    struct Request {
        bool folder = false; // SHBrowseForFolderW rather than GetOpenFileNameW
        HWND owner = nullptr;
        std::u16string title;
        std::u16string filter; // the open-file filter text as given
        DWORD flags = 0;
    };

    CFileDialogRecorder();
    ~CFileDialogRecorder();

    CFileDialogRecorder(const CFileDialogRecorder&) = delete;
    CFileDialogRecorder& operator=(const CFileDialogRecorder&) = delete;

    void QueueAnswer(std::optional<std::u16string> path);
    std::vector<Request> Requests() const;

    // The dialogs' side.
    static CFileDialogRecorder* Active();
    std::optional<std::u16string> Answer(Request request);

private:
    mutable std::mutex m_lock;
    std::deque<std::optional<std::u16string>> m_answers;
    std::vector<Request> m_requests;
};
