#pragma once

// FFmpeg's own log lines ("[tcp @ …] Connection refused" at every reconnection attempt) reach
// standard error only with ZEL_ENGINE_VERBOSE set, like the engine's other diagnostics.
namespace rtmpcastrel {

bool EngineVerbose();
// Sends FFmpeg's log to standard error when `verbose`, else nowhere. Process-wide: the engine
// is the process's only FFmpeg user.
void RouteFfmpegLog(bool verbose);

} // namespace rtmpcastrel
