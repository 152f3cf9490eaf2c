/*
 * Turns a start's command line into a request, and that request into one string and back. Encoding
 * and decoding share the table of kind words, so two processes understand each other only while
 * both hold the same words and field order. Decoding accepts a message whole or not at all.
 */
#include "app/AnotherStartMessage.h"

#include "app/CommandLine.h"

#include <array>
#include <cstring>

namespace {

// "zelcast-start/1", then the kind, the account and the password, each ended by a NUL (a
// password may hold any other character).
constexpr char kMagic[] = "zelcast-start/1";
// Indexed by the numeric value of AnotherStart::Kind in both directions, so the order must match
// the enum's.
constexpr std::array<const char*, 3> kKinds = {"show", "login", "toggle-local-record"};

} // namespace

AnotherStart ParseAnotherStart(int argc, const char* const argv[]) {
    AnotherStart start;
    if (argc > 1 && std::strcmp(argv[1], kToggleLocalRecordOption) == 0) {
        start.kind = AnotherStart::Kind::ToggleLocalRecord;
        return start;
    }
    const CommandLineCredentials credentials = ParseProgramArguments(argc, argv);
    if (credentials.found) {
        start.kind = AnotherStart::Kind::Login;
        start.account = credentials.account;
        start.password = credentials.password;
    }
    return start;
}

std::string EncodeAnotherStart(const AnotherStart& start) {
    std::string message(kMagic, sizeof kMagic); // the NUL included
    for (const std::string& field :
         {std::string(kKinds[static_cast<std::size_t>(start.kind)]), start.account,
          start.password}) {
        // An empty field still adds its NUL, which keeps the count at four: kind "show" alone ends
        // as "show", NUL, NUL, NUL.
        message += field;
        message += '\0';
    }
    return message;
}

std::optional<AnotherStart> DecodeAnotherStart(const std::string& message) {
    std::array<std::string, 4> fields;
    std::size_t begin = 0;
    for (std::string& field : fields) {
        const std::size_t end = message.find('\0', begin);
        if (end == std::string::npos) {
            return std::nullopt;
        }
        field = message.substr(begin, end - begin);
        begin = end + 1;
    }
    // After four fields begin must stand at the very end; a fifth field or any trailing text
    // leaves it short, and the message is refused.
    if (begin != message.size() || fields[0] != kMagic) {
        return std::nullopt;
    }
    for (std::size_t kind = 0; kind < kKinds.size(); ++kind) {
        if (fields[1] == kKinds[kind]) {
            return AnotherStart{static_cast<AnotherStart::Kind>(kind), fields[2], fields[3]};
        }
    }
    return std::nullopt;
}
