/*
 * Finds a login in the first program argument by decoding what follows its first "?" and splitting
 * the result into key=value pieces, and can blank the arguments afterwards. Reading must come
 * before ScrubProgramArguments, which overwrites the text in place.
 */
#include "app/CommandLine.h"

#include "net/TextHelpers.h"

#include <cstring>
#include <string_view>

CommandLineCredentials ParseCommandLineCredentials(const std::string& firstArgument) {
    CommandLineCredentials credentials;
    std::size_t question = firstArgument.find('?');
    if (question == std::string::npos) {
        return credentials;
    }
    credentials.found = true;
    // The argument is already narrow text in the locale's charset; base64 needs ASCII only.
    const std::string decoded = Base64Decode(firstArgument.substr(question + 1));
    std::string_view rest = decoded;
    while (true) {
        std::size_t amp = rest.find('&');
        std::string_view piece = rest.substr(0, amp);
        // Only the first "=" splits, so "pwd=a=b" gives the value "a=b". A piece without "=" is
        // skipped, and of a repeated key the last one counts.
        std::size_t equals = piece.find('=');
        if (equals != std::string_view::npos) {
            std::string_view key = piece.substr(0, equals);
            std::string_view value = piece.substr(equals + 1);
            if (key == "id") {
                credentials.account = value;
            } else if (key == "pwd") {
                credentials.password = value;
            }
        }
        if (amp == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(amp + 1);
    }
    return credentials;
}

CommandLineCredentials ParseProgramArguments(int argc, const char* const argv[]) {
    return argc > 1 ? ParseCommandLineCredentials(argv[1]) : CommandLineCredentials{};
}

void ScrubProgramArguments(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        // The pointers stay valid; each argument now reads as an empty string.
        std::memset(argv[i], 0, std::strlen(argv[i]));
    }
}
