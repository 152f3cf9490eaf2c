/*
 * Hands out the version macro as a new string each call.
 */
#include "telemetry/ProgramVersion.h"

std::string GetProgramVersion() { return ZEL_PROGRAM_VERSION; }
