// The program's skin set-up: the archive resource built into the program wins; without it (or
// with an empty one) the skins come from the folder beside the program.

#include "app/SkinSetup.h"
#include "PeerUtil.h"

#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/skin/CResourceManager.h"
#include "ui/toolkit/skin/ModuleResources.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using zeltest::ReadTextFile;

class SkinSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        CPaintManagerUI::SetInstance(GetModuleHandle(nullptr)); // as the program does
        CPaintManagerUI::SetResourceZip(nullptr, 0);
    }
    void TearDown() override { CPaintManagerUI::SetResourceZip(nullptr, 0); }
};

} // namespace

TEST_F(SkinSetupTest, TheBuiltInArchiveIsUsedAndItsResourceListRead) {
    const std::string archive = ReadTextFile(ZEL_BINARY_DIR "/skin/zel2.0skin.zip");
    ASSERT_FALSE(archive.empty());
    CModuleResource resource("IDR_ZIPRES", "ZIPRES", archive.data(), archive.size());
    SetUpSkin();
    EXPECT_EQ(CPaintManagerUI::GetResourceType(), UILIB_ZIPRESOURCE);
    EXPECT_TRUE(CPaintManagerUI::HasResourceZip());
    EXPECT_EQ(CPaintManagerUI::GetResourcePath(),
              CPaintManagerUI::GetInstancePath() + u"zel2.0skin/");
    std::string bytes;
    EXPECT_TRUE(CPaintManagerUI::LoadSkinFile(u"MainWnd.xml", bytes));
    EXPECT_EQ(CResourceManager::GetInstance()->GetIconFile(137), u"icons/137.png");
}

TEST_F(SkinSetupTest, WithoutAnArchiveTheFolderBesideTheProgramIsRead) {
    struct Case {
        const char* name;
        bool registerEmpty; // an archive resource of 0 bytes
    } cases[] = {{"no resource", false}, {"empty resource", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPaintManagerUI::SetResourceZip(nullptr, 0);
        std::unique_ptr<CModuleResource> empty;
        if (c.registerEmpty) {
            empty = std::make_unique<CModuleResource>("IDR_ZIPRES", "ZIPRES", "", 0);
        }
        SetUpSkin();
        EXPECT_FALSE(CPaintManagerUI::HasResourceZip());
        std::string bytes;
        // The test program lives in bin/ beside the built skin folder, as the program does.
        EXPECT_TRUE(CPaintManagerUI::LoadSkinFile(u"login.xml", bytes));
    }
}
