// Any bytes as the program's first argument.
#include "app/CommandLine.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string argument(reinterpret_cast<const char*>(data), size);
    CommandLineCredentials credentials = ParseCommandLineCredentials(argument);
    // Credentials count as found exactly when the argument holds a '?': "a?b" must report them,
    // "ab" must not.
    if (credentials.found != (argument.find('?') != std::string::npos)) {
        std::abort();
    }
    return 0;
}
