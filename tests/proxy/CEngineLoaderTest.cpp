/*
 * Checks how CEngineLoader::LoadFactory deals with a list of library names: a name that cannot be
 * loaded or lacks the factory function is noted in the failures text, and the result is null when
 * no name works. The last test feeds it the loader's own candidate list and needs the real engine.
 */
#include "publish/CEngineLoader.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

TEST(EngineLoader, MissingLibraryGivesNoFactoryAndSaysWhy) {
    std::string failures;
    const auto create = CEngineLoader::LoadFactory(
        {"/nonexistent/libRtmpCastrel.so", "libNoSuchEngine.so"}, failures);
    EXPECT_EQ(create, nullptr);
    EXPECT_NE(failures.find("/nonexistent/libRtmpCastrel.so"), std::string::npos) << failures;
    EXPECT_NE(failures.find("libNoSuchEngine.so"), std::string::npos) << failures;
}

TEST(EngineLoader, LibraryWithoutTheFactoryIsSkipped) {
    // Any shared library without the factory symbol stands for a wrong file of that name.
    std::string failures;
    const auto create = CEngineLoader::LoadFactory({"libm.so.6"}, failures);
    EXPECT_EQ(create, nullptr);
    EXPECT_NE(failures.find("lacks CreateRtmpPublishManager"), std::string::npos) << failures;
}

TEST(EngineLoader, FindsTheBuiltEngineBesideThePrograms) {
    const std::string built = std::string(ZEL_BINARY_DIR) + "/lib/libRtmpCastrel.so";
    // The engine may not have been built in this tree, which is no fault of the loader, so the
    // test is skipped instead of failed.
    if (!std::filesystem::exists(built)) {
        GTEST_SKIP() << "engine not built in " << built;
    }
    std::string failures;
    EXPECT_NE(CEngineLoader::LoadFactory(CEngineLoader::LibraryCandidates(), failures), nullptr)
        << failures;
}

} // namespace
