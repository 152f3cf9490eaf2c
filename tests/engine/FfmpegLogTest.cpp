/*
 * Checks that one switch decides whether FFmpeg's messages reach standard error, by sending a real
 * error through av_log and capturing what comes out.
 */
#include "FfmpegLog.h"

#include <gtest/gtest.h>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

namespace {

using rtmpcastrel::RouteFfmpegLog;

std::string LoggedByFfmpeg(bool verbose) {
    RouteFfmpegLog(verbose);
    testing::internal::CaptureStderr();
    // FFmpeg's default level lets errors through, so silence here is the route's doing.
    av_log(nullptr, AV_LOG_ERROR, "[tcp @ 0x1] Connection to tcp://127.0.0.1:1935 failed\n");
    return testing::internal::GetCapturedStderr();
}

// A reconnection attempt's "Connection refused" once reached the presenter's terminal.
TEST(FfmpegLog, ReachesStandardErrorOnlyWhenVerbose) {
    EXPECT_EQ(LoggedByFfmpeg(false), "");
    EXPECT_NE(LoggedByFfmpeg(true).find("Connection to tcp://127.0.0.1:1935 failed"),
              std::string::npos);
    EXPECT_EQ(LoggedByFfmpeg(false), "") << "the route can be taken back";
}

} // namespace
