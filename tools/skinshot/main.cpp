// zel-skinshot SKIN.xml OUT.png [--skin-dir DIR] [--set NAME=TEXT]... [--select NAME]...
// Renders the skin's window offscreen (the Qt offscreen platform unless QT_QPA_PLATFORM says
// otherwise) and writes it as PNG. The skin folder defaults to zel2.0skin/ beside this program.
// --set gives a control a text, --select selects an option, or an entry of a list or a page of
// a tab layout (NAME=INDEX, else the first), so that a review shot can show a window as the
// program fills it.

#include "CSkinShotWnd.h"
#include "ui/toolkit/controls/CComboUI.h"
#include "ui/toolkit/controls/CListLabelElementUI.h"
#include "ui/toolkit/menu/CMenuWnd.h"
#include "ui/toolkit/controls/COptionUI.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/controls/CTabLayoutUI.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowSnapshot.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::u16string Wide(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t code = c;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        code = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        i += static_cast<size_t>(extra) + 1;
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

int Usage() {
    std::cerr << "usage: zel-skinshot SKIN.xml OUT.png [--skin-dir DIR] [--set NAME=TEXT]... "
                 "[--select NAME]...\n";
    return 2;
}

// Menu skins declare no height ("w,0").
bool IsMenuSkin(const std::u16string& skinFile) {
    std::string bytes;
    if (!CPaintManagerUI::LoadSkinFile(skinFile, bytes)) {
        return false;
    }
    return bytes.find("<Menu") != std::string::npos;
}

// NAME or NAME=INDEX (the entry of a list, the page of a tab layout; 0 when not given).
void Select(CPaintManagerUI& pm, const std::u16string& selection) {
    const size_t eq = selection.find(u'=');
    int index = 0;
    if (eq != std::u16string::npos) {
        for (char16_t c : selection.substr(eq + 1)) {
            if (c < u'0' || c > u'9') {
                break;
            }
            index = index * 10 + (c - u'0');
        }
    }
    CControlUI* control = pm.FindControl(selection.substr(0, eq));
    if (auto* option = dynamic_cast<COptionUI*>(control)) {
        option->Selected(true);
    } else if (auto* list = dynamic_cast<CComboUI*>(control)) {
        list->SelectItem(index);
    } else if (auto* tab = dynamic_cast<CTabLayoutUI*>(control)) {
        tab->SelectItem(index);
    }
}

void Set(CPaintManagerUI& pm, const std::u16string& assignment) {
    const size_t eq = assignment.find(u'=');
    if (eq == std::u16string::npos) {
        return;
    }
    CControlUI* control = pm.FindControl(assignment.substr(0, eq));
    const std::u16string text = assignment.substr(eq + 1);
    if (auto* list = dynamic_cast<CComboUI*>(control)) {
        auto* entry = new CListLabelElementUI;
        entry->SetText(text);
        list->Add(entry);
    } else if (control != nullptr) {
        control->SetText(text);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        return Usage();
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::vector<std::u16string> sets;
    std::vector<std::u16string> selects;
    std::u16string skinDir;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--skin-dir") {
            skinDir = Wide(argv[i + 1]);
        } else if (flag == "--set") {
            sets.push_back(Wide(argv[i + 1]));
        } else if (flag == "--select") {
            selects.push_back(Wide(argv[i + 1]));
        } else {
            return Usage();
        }
    }
    CPaintManagerUI::SetInstance(nullptr);
    CPaintManagerUI::SetResourcePath(
        skinDir.empty() ? CPaintManagerUI::GetInstancePath() + u"zel2.0skin/" : skinDir);
    int status = 0;
    const std::u16string skinFile = Wide(argv[1]);
    if (IsMenuSkin(skinFile)) {
        // A menu takes its height from its items: show it as the program does.
        CMenuWnd* menu = CMenuWnd::CreateMenu(nullptr, skinFile, POINT{0, 0}, nullptr);
        status = menu != nullptr && SaveWindowSnapshot(menu->GetHWND(), argv[2]) ? 0 : 1;
        if (menu != nullptr) {
            ::DestroyWindow(menu->GetHWND());
        }
    } else {
        CSkinShotWnd window(skinFile);
        window.Create(nullptr, u"skinshot", WS_POPUP, 0);
        if (!window.GetSkinError().empty()) {
            status = 1;
        } else {
            CPaintManagerUI& pm = window.GetPaintManager();
            for (const auto& set : sets) {
                Set(pm, set);
            }
            for (const auto& name : selects) {
                Select(pm, name);
            }
            pm.LayoutNow();
            if (!SaveWindowSnapshot(window.GetHWND(), argv[2])) {
                std::cerr << "zel-skinshot: cannot write " << argv[2] << '\n';
                status = 1;
            }
        }
    }
    CPaintManagerUI::Term();
    return status;
}
