// The program's skins as built: every skin file loads, from the folder and from the archive,
// with the controls the windows look up (of the kinds they use), and every image a skin or a
// window names is there.

#include "PeerUtil.h"
#include "ui/toolkit/controls/CControlUI.h"
#include "ui/toolkit/menu/CMenuWnd.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/skin/CResourceManager.h"
#include "ui/toolkit/controls/CTabLayoutUI.h"
#include "ui/toolkit/controls/CWndUI.h"
#include "ui/toolkit/skin/ImageDescription.h"
#include "ui/toolkit/window/WinApi.h"
#include "ui/toolkit/window/WindowImplBase.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <set>
#include <tinyxml2.h>

namespace {

using zeltest::ReadTextFile;

const std::string kSkinDir = ZEL_BINARY_DIR "/bin/zel2.0skin/";
const std::string kArchive = ZEL_BINARY_DIR "/skin/zel2.0skin.zip";

// Decodes UTF-8 so that file names and attribute values fit the toolkit's char16_t calls. The lead
// byte tells how many continuation bytes follow, and each of those adds six bits: E7 81 B0 (灰)
// gives 7, then 0x1C1, then 0x7070. The text must be well-formed, since neither the continuation
// marks nor the remaining length is checked.
std::u16string U16(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // The mask keeps the lead byte's payload only: 0x1F for a two-byte sequence, 0x0F for
        // three bytes, 0x07 for four.
        char32_t code = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += static_cast<size_t>(extra) + 1;
        out.push_back(static_cast<char16_t>(code)); // the skins hold no text beyond the BMP
    }
    return out;
}

// The reverse of U16 for the BMP: 0x7070 becomes E7 81 B0 again. Each unit is encoded by itself,
// so surrogate pairs are not joined. The tests compare in UTF-8 so that gtest prints readable
// names when they differ.
std::string U8(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A window on any skin; the media display host is made as the main window makes it.
class CSkinWnd : public WindowImplBase {
public:
    explicit CSkinWnd(std::u16string skin) : m_skin(std::move(skin)) {}
    // Each class name that arrives here goes to the CWndUI factory together with the window this
    // skin is painted on. The table checks the outcome through "wndMedia", which has to report the
    // class WndMediaDisplay.
    CControlUI* CreateControl(const std::u16string& className) override {
        return CWndUI::CreateMediaDisplay(className, m_PaintManager.GetPaintWindow());
    }

protected:
    std::u16string GetWindowClassName() const override { return u"SkinCheck"; }
    std::u16string GetSkinFile() override { return m_skin; }

private:
    std::u16string m_skin;
};

// What one skin must offer. An empty class skips only the class check, the control still has to
// exist; 0 pages skips the page count.
struct SkinCase {
    const char* file;
    std::vector<std::pair<const char*, const char*>> controls; // name, class ("" any)
    int pages;                                                 // of "tab_switch", or 0
};

// Built once, on the first call, and shared by the loading test and the image test, so a row added
// here is covered by both. Names are looked up exactly as written: spellings such as "comfirm" and
// "recoder" have to match the skin files.
const std::vector<SkinCase>& Skins() {
    static const std::vector<SkinCase> skins = {
        {"MainWnd.xml",
         {{"closebtn", "Button"},
          {"minbtn", "Button"},
          {"setting", "Button"},
          {"alteraccount", "Button"},
          {"headmost", "Button"},
          {"camedevBtn", "Button"},
          {"shareDeskBtn", "Button"},
          {"mediaBtn", "Button"},
          {"startPubBtn", "Button"},
          {"pubtimeLabel", "Label"},
          {"slidervolume", "Slider"},
          {"labelvolume", "Label"},
          {"nsopen", "Option"},
          {"nsclose", "Option"},
          {"mixopen", "Option"},
          {"mixclose", "Option"},
          {"wndMedia", "WndMediaDisplay"},
          {"labeContainer", ""},
          {"pubmsgLabel", "Label"},
          {"pubmsgLabeldown", "Label"},
          {"usernameLabel", "Label"},
          {"pvwstatuLabel", "Label"},
          {"pgmstateLabel", "Label"},
          {"tab_switch", "TabLayout"},
          {"desk_tab", "Option"},
          {"camera_tab", "Option"},
          {"file_tab", "Option"},
          {"set_tab", "Option"}},
         4},
        {"login.xml",
         {{"login", "Button"}, {"closebtn", "Button"}, {"editUser", "Edit"}, {"editPwd", "Edit"}},
         0},
        {"BaseWnd.xml", {{"comfirm", "Button"}}, 0},
        {"capture.xml", {{"capture", ""}, {"widthLabel", "Label"}, {"heightLabel", "Label"}}, 0},
        {"shareDeskWnd.xml",
         {{"resolutionList", "Combo"}, {"comfirm", "Button"}, {"cancel", "Button"}},
         0},
        {"shareSoftWnd.xml",
         {{"softwareList", "Combo"}, {"comfirm", "Button"}, {"cancel", "Button"}},
         0},
        {"camedev.xml",
         {{"closebtn", "Button"}, {"comfirm", "Button"}, {"cameraList", "Combo"}},
         0},
        {"setting.xml",
         {{"closebtn", "Button"},        {"comfirm", "Button"},        {"manTip", "Button"},
          {"lockTip", "Button"},         {"ratioTip", "Button"},       {"sysetting", "Option"},
          {"mansetting", "Option"},      {"resolutionList", "Combo"},  {"resolutionContainer", ""},
          {"widthEdit", "Edit"},         {"heightEdit", "Edit"},       {"lockResolution", "Option"},
          {"ratioResolution", "Option"}, {"audiodevList", "Combo"},    {"recoderOption", "Option"},
          {"recoderPathEdit", "Edit"},   {"recoderPathBtn", "Button"}, {"tab_switch", "TabLayout"},
          {"video_tab", "Option"},       {"audio_tab", "Option"},      {"recoder_tab", "Option"},
          {"set_tab", "Option"}},
         4},
        {"tipMenu.xml", {{"tipText", "Label"}}, 0},
        {"exitDlg.xml",
         {{"closebtn", "Button"},
          {"comfirm", "Button"},
          {"cancel", "Button"},
          {"exitText", "Label"}},
         0},
        {"guidance.xml", {{"comfirm", "Button"}, {"notip", "Button"}}, 0},
        {"trayMenu.xml", {{"menu_exit", "MenuElement"}}, 0},
        {"shareDeskMenu.xml", {{"windowsWnd", "MenuElement"}, {"software", "MenuElement"}}, 0},
    };
    return skins;
}

// Images the windows set at run time (button states, tally lights) and the tray icons.
const char* const kImagesNamedByWindows[] = {
    "images/开始直播01.png", "images/开始直播02.png", "images/结束直播01.png",
    "images/结束直播02.png", "images/置顶.png",       "images/置顶02.png",
    "images/取消置顶.png",   "images/取消置顶02.png", "images/灰色.png",
    "images/绿灯.png",       "images/红灯.png",       "icons/108.png",
    "icons/135.png",         "icons/137.png",
};

// The image files every image attribute of a skin names.
void CollectImages(const tinyxml2::XMLElement* element, std::set<std::string>& images) {
    for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
        const std::string name = a->Name();
        // Matches attributes whose name ends in "image", case-sensitively. The length test must
        // come first: for a four-letter name size() - 5 would wrap to a huge position and compare
        // would throw std::out_of_range.
        if (name.size() >= 5 && name.compare(name.size() - 5, 5, "image") == 0) {
            auto image = ImageDescription::Parse(U16(a->Value()));
            // A value that does not parse goes in under a name that no file has, so the image test
            // fails later and shows the raw text.
            images.insert(image ? U8(image->file) : std::string("(malformed) ") + a->Value());
        }
    }
    // Goes down depth first. The set merges an image named by several elements or skins into one
    // entry.
    for (auto* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        CollectImages(child, images);
    }
}

enum class Source { Folder, Archive };

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Source;
// otherwise a failure would show the bare number.
void PrintTo(Source source, std::ostream* out) {
    *out << (source == Source::Folder ? "skin folder" : "skin archive");
}

// Runs each test against one source of skin files. The source is held in static settings of
// CPaintManagerUI, which outlast a test, so SetUp sets path and archive in both branches and
// TearDown drops the archive.
class SkinFilesTest : public ::testing::TestWithParam<Source> {
protected:
    void SetUp() override {
        // The 0 keeps a platform already set in the environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        CPaintManagerUI::SetInstance(nullptr);
        // The type is the same for both sources: without an archive the files have to be found
        // through the resource path.
        CPaintManagerUI::SetResourceType(UILIB_ZIPRESOURCE);
        if (GetParam() == Source::Archive) {
            // Only the archive: a folder that does not exist.
            CPaintManagerUI::SetResourcePath(u"/nonexistent/zel2.0skin/");
            // With the path leading nowhere, a file left out of the archive fails the test instead
            // of being found in the folder.
            m_archive = ReadTextFile(kArchive);
            // A fatal failure in SetUp makes gtest skip the test body, while TearDown still runs.
            ASSERT_FALSE(m_archive.empty()) << kArchive;
            CPaintManagerUI::SetResourceZip(m_archive.data(),
                                            static_cast<unsigned>(m_archive.size()));
            ASSERT_TRUE(CPaintManagerUI::HasResourceZip());
        } else {
            CPaintManagerUI::SetResourceZip(nullptr, 0);
            CPaintManagerUI::SetResourcePath(U16(kSkinDir));
        }
    }
    void TearDown() override { CPaintManagerUI::SetResourceZip(nullptr, 0); }
    // Holds the archive's bytes for the whole test, so the pointer given to SetResourceZip stays
    // valid until TearDown has withdrawn it.
    std::string m_archive;
};

} // namespace

TEST_P(SkinFilesTest, EverySkinLoadsWithTheControlsItsWindowFinds) {
    for (const SkinCase& skin : Skins()) {
        SCOPED_TRACE(skin.file);
        CSkinWnd wnd(U16(skin.file));
        ASSERT_NE(wnd.Create(nullptr, u"check", WS_POPUP, 0), nullptr);
        // Checked apart from the window handle, so that a skin problem shows its own message.
        EXPECT_EQ(U8(wnd.GetSkinError()), "");
        CPaintManagerUI& pm = wnd.GetPaintManager();
        for (const auto& [name, cls] : skin.controls) {
            CControlUI* control = pm.FindControl(U16(name));
            // Fatal, because the control is used right below; the skins after this one are then
            // not checked.
            ASSERT_NE(control, nullptr) << name;
            if (*cls != '\0') {
                EXPECT_EQ(U8(control->GetClass()), cls) << name;
            }
        }
        if (skin.pages > 0) {
            // The pointer is used unchecked: a row with pages must also list "tab_switch" among
            // its controls, so that the loop above has already stopped the test if it is missing.
            EXPECT_EQ(pm.FindControlAs<CTabLayoutUI>(u"tab_switch")->GetCount(), skin.pages);
        }
        const SIZE size = pm.GetInitSize();
        EXPECT_GT(size.cx, 0);
    }
}

TEST_P(SkinFilesTest, MainWindowIs990By690AndTheMenusOfferTheirItems) {
    CSkinWnd main(u"MainWnd.xml");
    main.Create(nullptr, u"Zelcast", WS_POPUP, 0);
    EXPECT_EQ(main.GetPaintManager().GetInitSize(), (SIZE{990, 690}));
    // Both menus get the address of main's paint manager, so main is declared first and outlives
    // them.
    for (const char16_t* menu : {u"trayMenu.xml", u"shareDeskMenu.xml"}) {
        CMenuWnd* wnd =
            CMenuWnd::CreateMenu(nullptr, menu, POINT{100, 100}, &main.GetPaintManager());
        ASSERT_NE(wnd, nullptr);
        EXPECT_EQ(U8(wnd->GetSkinError()), "");
        ::DestroyWindow(wnd->GetHWND());
    }
}

TEST_P(SkinFilesTest, EveryImageThatSkinsAndWindowsNameIsThere) {
    std::set<std::string> images(std::begin(kImagesNamedByWindows),
                                 std::end(kImagesNamedByWindows));
    for (const SkinCase& skin : Skins()) {
        std::string xml;
        ASSERT_TRUE(CPaintManagerUI::LoadSkinFile(U16(skin.file), xml)) << skin.file;
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(xml.data(), xml.size()), tinyxml2::XML_SUCCESS) << skin.file;
        CollectImages(document.RootElement(), images);
    }
    // Keeps the test from passing on next to nothing: the run-time list alone gives 14 names, so
    // at least 17 more have to come from the skins.
    EXPECT_GT(images.size(), 30u);
    for (const std::string& image : images) {
        std::string bytes;
        EXPECT_TRUE(CPaintManagerUI::LoadSkinFile(U16(image), bytes)) << image;
        // Compares the eight-byte PNG signature. A shorter or empty file differs too, so a failed
        // load is reported here as well.
        EXPECT_EQ(bytes.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << image << " is not a PNG";
    }
    // The resource list has to be read before icon numbers can be turned into files, 137 into
    // icons/137.png for instance.
    EXPECT_TRUE(CResourceManager::GetInstance()->LoadResource(u"res.xml"));
    for (int icon : {108, 135, 137}) {
        std::string bytes;
        EXPECT_TRUE(CPaintManagerUI::LoadSkinFile(
            CResourceManager::GetInstance()->GetIconFile(icon), bytes))
            << icon;
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, SkinFilesTest, ::testing::Values(Source::Folder, Source::Archive),
                         [](const auto& param) {
                             // gtest allows only letters, digits and underscores in this suffix,
                             // so the texts of PrintTo, which contain a space, would not do.
                             return param.param == Source::Folder ? "Folder" : "Archive";
                         });
