#pragma once

#include <cstdint>
#include <string>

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
