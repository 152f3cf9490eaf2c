#pragma once

#include "ui/toolkit/window/WinTypes.h"

#include <string>

// The platform's file and folder pickers (Qt dialogs here), modal to their owner, on the user
// interface thread. While a CFileDialogRecorder exists no dialog is shown: it answers.

constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

constexpr UINT BIF_EDITBOX = 0x00000010;
constexpr UINT BIF_NEWDIALOGSTYLE = 0x00000040;

struct OPENFILENAMEW {
    HWND hwndOwner = nullptr;
    // Pairs of display text and patterns, each ended by u'\0':
    // u"Movie Files(*.rmvb,*.flv,*.mp4)\0*.rm;*.rmvb;*.flv;*.mp4\0"s
    std::u16string lpstrFilter;
    DWORD nFilterIndex = 1; // 1-based
    std::u16string lpstrInitialDir;
    std::u16string lpstrTitle;
    DWORD Flags = 0;
    // The chosen file (out), at most nMaxFile - 1 characters: a longer path counts as
    // cancelled, as a too-small buffer does.
    std::u16string lpstrFile;
    DWORD nMaxFile = 260;
};

// True when a file was chosen (in lpstrFile).
bool GetOpenFileNameW(OPENFILENAMEW* ofn);

struct BROWSEINFOW {
    HWND hwndOwner = nullptr;
    std::u16string lpszTitle;
    UINT ulFlags = 0;
};

// True when a folder was chosen; its path (at most 259 characters) goes to *path.
bool SHBrowseForFolderW(const BROWSEINFOW* info, std::u16string* path);
