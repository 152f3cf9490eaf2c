#pragma once

#include "platform/CThreadSignalStack.h"
#include "platform/ThreadName.h"

#include <functional>
#include <thread>
#include <tuple>
#include <utility>

// Every thread the program and its engine create starts here: it runs `function(arguments...)`
// under `name` (what ps, top and a crash dump show; the engine's begin with "eng-") with an
// alternate signal stack of its own, so a crash on it, a stack overflow included, still leaves
// a dump. Threads that libraries make for themselves (Qt's, Paho MQTT's,
// PulseAudio's, FFmpeg's) have none.
template <typename Function, typename... Arguments>
std::thread StartProgramThread(const char* name, Function&& function, Arguments&&... arguments) {
    return std::thread(
        [name, function = std::forward<Function>(function),
         arguments = std::make_tuple(std::forward<Arguments>(arguments)...)]() mutable {
            NameThisThread(name);
            const CThreadSignalStack stack;
            std::apply(std::move(function), std::move(arguments));
        });
}
