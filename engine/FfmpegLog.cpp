/*
 * Switches FFmpeg's global logging between its default printer and a callback that discards
 * everything.
 */
#include "FfmpegLog.h"

#include <cstdarg>
#include <cstdlib>

extern "C" {
#include <libavutil/log.h>
}

namespace rtmpcastrel {

namespace {

void DropLine(void* /*context*/, int /*level*/, const char* /*format*/, va_list /*args*/) {}

} // namespace

bool EngineVerbose() {
    // Only presence counts: "0" or an empty value also enables it.
    return std::getenv("ZEL_ENGINE_VERBOSE") != nullptr;
}

void RouteFfmpegLog(bool verbose) {
    av_log_set_level(verbose ? AV_LOG_INFO : AV_LOG_QUIET);
    // The level is applied inside the default callback, so DropLine discards lines of every level.
    av_log_set_callback(verbose ? av_log_default_callback : DropLine);
}

} // namespace rtmpcastrel
