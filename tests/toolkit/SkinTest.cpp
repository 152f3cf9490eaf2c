/*
 * Follows a skin from storage to the screen: read from an archive in memory or from the skin
 * folder, built into controls, and painted with images. The tests write a skin, open a recording
 * window on it and look controls up by name, so a name found or missing tells which source was
 * read or which elements were built. A skin that cannot be used still gives a window, and there
 * the error text is checked. The image test reads single pixels of the grabbed window.
 */
#include "ToolkitFixture.h"
#include "ui/toolkit/controls/CControlUI.h"
#include "ui/toolkit/controls/CLabelUI.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/skin/CResourceManager.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <fstream>
#include <zip.h>

class SkinTest : public ToolkitTest {};

namespace {

// A zip archive in memory holding the given files.
std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& files) {
    // The process id keeps test programs that run side by side from writing the same file.
    const std::string path =
        std::filesystem::temp_directory_path() / ("zel-skin-" + std::to_string(getpid()) + ".zip");
    int error = 0;
    // The path is the same for each call within a process, so a file left there is emptied rather
    // than added to.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, bytes] : files) {
        // The final 0 tells libzip not to free the bytes. It reads them only at zip_close, so the
        // caller's strings must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    // This writes the archive to disk and frees the handle, so the file can be read back only
    // after it.
    zip_close(archive);
    std::ifstream in(path, std::ios::binary);
    std::string zipped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return zipped;
}

const char* const kLabelSkin = R"(<Window size="100,40"><VerticalLayout>
    <Label name="%NAME%" text="从文件夹"/></VerticalLayout></Window>)";

std::string LabelSkin(const std::string& name) {
    std::string xml = kLabelSkin;
    // 6 is the length of %NAME%; a template without that mark would make replace throw.
    xml.replace(xml.find("%NAME%"), 6, name);
    return xml;
}

} // namespace

TEST_F(SkinTest, ArchiveIsReadWhenPresentAndTheFolderOtherwise) {
    WriteSkin("login.xml", LabelSkin("fromFolder"));
    const std::string zipped =
        MakeZip({{"login.xml", LabelSkin("fromArchive")},
                 {"res.xml", R"(<Res><Icon id="108" file="icons/n.png"/></Res>)"}});
    // The archive type is chosen while no archive is set, which is the case that must fall back to
    // the folder.
    CPaintManagerUI::SetResourceType(UILIB_ZIPRESOURCE);

    // Opens login.xml in a short-lived window and tells which copy was read: the two differ only
    // in the name of their label.
    auto nameIn = [](const char* window) {
        CRecordingWnd wnd(u"login.xml");
        wnd.Create(nullptr, U16(window), UI_WNDSTYLE_FRAME, 0);
        CPaintManagerUI& pm = wnd.GetPaintManager();
        return pm.FindControl(u"fromArchive")  ? "archive"
               : pm.FindControl(u"fromFolder") ? "folder"
                                               : "none";
    };
    EXPECT_STREQ(nameIn("no archive"), "folder");
    CPaintManagerUI::SetResourceZip(zipped.data(), static_cast<unsigned>(zipped.size()));
    EXPECT_TRUE(CPaintManagerUI::HasResourceZip());
    EXPECT_STREQ(nameIn("archive"), "archive");
    // res.xml was put in the archive alone, so loading it shows that the resource manager reads
    // from there too.
    EXPECT_TRUE(CResourceManager::GetInstance()->LoadResource(u"res.xml"));
    EXPECT_EQ(CResourceManager::GetInstance()->GetIconFile(108), u"icons/n.png");
    // The table lists only 108; for an id it lacks, the file name is made from the number, so 135
    // gives icons/135.png.
    EXPECT_EQ(CResourceManager::GetInstance()->GetIconFile(135), u"icons/135.png");

    const std::string garbage = "not a zip archive";
    // Bytes that do not open as an archive also put an end to the good one set before, so the
    // folder is read again.
    CPaintManagerUI::SetResourceZip(garbage.data(), static_cast<unsigned>(garbage.size()));
    EXPECT_FALSE(CPaintManagerUI::HasResourceZip());
    EXPECT_STREQ(nameIn("bad archive"), "folder");
}

TEST_F(SkinTest, MissingOrMalformedSkinLeavesAnEmptyWindowWithAClearError) {
    struct Case {
        const char* file;
        const char* content; // nullptr: no such file
        const char* expected;
    } cases[] = {
        {"absent.xml", nullptr, "cannot be read"},
        {"broken.xml", "<Window><VerticalLayout></Window>", "not well-formed XML"},
        {"nowindow.xml", "<Skin/>", "no <Window> root element"},
        {"empty.xml", "<Window size=\"10,10\"><Font id=\"0\" name=\"x\"/></Window>", "no control"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.content != nullptr) {
            WriteSkin(c.file, c.content);
        }
        CRecordingWnd wnd(U16(c.file));
        // Creation succeeds and InitWindow runs in spite of the bad skin; the failure shows only
        // in the error text.
        ASSERT_NE(wnd.Create(nullptr, u"broken", UI_WNDSTYLE_FRAME, 0), nullptr);
        EXPECT_TRUE(wnd.m_initialised);
        const std::string error = U8(wnd.GetSkinError());
        // The message has to name the file as well as the cause.
        EXPECT_NE(error.find(c.file), std::string::npos) << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        // A lookup must give null here, not fail, although no controls were built.
        EXPECT_EQ(wnd.GetPaintManager().FindControl(u"closebtn"), nullptr);
        wnd.GetWidget()->grab(); // paints without controls
    }
}

// Unknown element classes go to the window's CreateControl, compared as the window likes.
class CFactoryWnd : public CRecordingWnd {
public:
    using CRecordingWnd::CRecordingWnd;
    std::vector<std::u16string> m_asked;
    CControlUI* CreateControl(const std::u16string& className) override {
        // Recorded before the answer, so refused classes are listed too.
        m_asked.push_back(className);
        return className == u"wndmediadisplay" ? new CControlUI : nullptr;
    }
};

TEST_F(SkinTest, UnknownClassesGoToTheWindowAndUnmadeOnesAreLeftOut) {
    WriteSkin("media.xml", R"(<Window size="100,100"><VerticalLayout>
        <wndmediadisplay name="wndMedia"/>
        <Gadget name="gadget"><Label name="inside"/></Gadget>
        <Label name="after"/></VerticalLayout></Window>)");
    CFactoryWnd wnd(u"media.xml");
    wnd.Create(nullptr, u"media", UI_WNDSTYLE_FRAME, 0);
    CPaintManagerUI& pm = wnd.GetPaintManager();
    // Label is a class the toolkit knows, so the window is not asked about it.
    EXPECT_EQ(wnd.m_asked, (std::vector<std::u16string>{u"wndmediadisplay", u"Gadget"}));
    EXPECT_NE(pm.FindControl(u"wndMedia"), nullptr);
    EXPECT_EQ(pm.FindControl(u"gadget"), nullptr);
    // The child of an unmade element is dropped with it, while the sibling that follows is still
    // built.
    EXPECT_EQ(pm.FindControl(u"inside"), nullptr);
    EXPECT_NE(pm.FindControl(u"after"), nullptr);
}

TEST_F(SkinTest, ImageDescriptionDrawsItsSourceAtItsDestination) {
    QImage red(10, 10, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString((SkinDir() / "images" / "红灯.png").string())));
    // The black background makes each pixel the image does not cover read as black.
    WriteSkin("light.xml", R"(<Window size="100,40"><VerticalLayout bkcolor="#FF000000">
        <Label name="pgmstateLabel" height="20"/></VerticalLayout></Window>)");
    CRecordingWnd wnd(u"light.xml");
    wnd.Create(nullptr, u"light", UI_WNDSTYLE_FRAME, 0);
    auto* label = wnd.GetPaintManager().FindControlAs<CLabelUI>(u"pgmstateLabel");
    ASSERT_NE(label, nullptr);
    // The label starts at the window's top left corner, so dest covers x 30 to 39 and y 3 to 12 of
    // the window.
    label->SetBkImage(u"file='images/红灯.png' source='0,0,10,10' dest='30,3,40,13'");
    const QImage shot = wnd.GetWidget()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(35, 8), QColor(Qt::red));
    // The first pixel of the destination; the next two points lie left of it (25 < 30) and below
    // it (14 > 12).
    EXPECT_EQ(shot.pixelColor(30, 3), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(25, 8), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(35, 14), QColor(Qt::black));
}
