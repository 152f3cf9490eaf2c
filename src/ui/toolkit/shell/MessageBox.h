#pragma once

#include "ui/toolkit/window/WinTypes.h"

#include <string>

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;

// A modal message box with a caption and an OK button (OK and Cancel with MB_OKCANCEL);
// returns IDOK or IDCANCEL. Callable from any thread: off the user interface thread the box is
// shown by that thread and the caller waits until it has been dismissed, so what the caller
// does next happens after the box. Without a user interface the text goes to standard error
// and the answer is IDOK. A box still waiting for the user interface thread when the toolkit
// ends (CPaintManagerUI::Term) is never shown: the caller goes on with 0. While a
// CMessageBoxRecorder exists no box is shown: it records them.
int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption,
               UINT type = MB_OK);
