#pragma once

#include "ui/main/AnotherStart.h"

#include <optional>
#include <string>

// The command line of a later start, parsed as the first start would (the launch link's
// credentials, or --toggle-local-record), and its form on the instance socket.
AnotherStart ParseAnotherStart(int argc, const char* const argv[]);
std::string EncodeAnotherStart(const AnotherStart& start);
// Nothing for a message that is not one of ours.
std::optional<AnotherStart> DecodeAnotherStart(const std::string& message);

constexpr const char* kToggleLocalRecordOption = "--toggle-local-record";
