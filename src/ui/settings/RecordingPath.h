#pragma once

#include <cstdint>
#include <string>

class CScreenCaptureProxy;

// Where a local recording goes: a file named after the second it starts ("%d.flv") in the
// recording folder. Paths are narrow text in the ANSI code page, "/" the separator.

// The folder and the file name with one "/" between them: "/rec" and "/rec/" both give
// "/rec/NAME".
std::string JoinRecordPath(const std::string& folder, const std::string& fileName);

// The path of a new recording started at `seconds` (since 1970, UTC, as a signed 32-bit
// number) in `folder`: "SECONDS.flv", or, when something of that name already exists (a
// second recording within the same second), the next number up that names nothing yet,
// so an earlier recording is never overwritten.
std::string NewRecordFilePath(const std::string& folder, std::int32_t seconds);

// True when `folder` exists; the built-in folder is made when it is missing, as at start-up,
// while a chosen one must exist already.
bool PrepareRecordFolder(const std::string& folder);

// Starts the proxy's recording into a new file of `folder`; true when it runs (also when it
// ran already).
bool StartRecordingInto(CScreenCaptureProxy& proxy, const std::string& folder);
