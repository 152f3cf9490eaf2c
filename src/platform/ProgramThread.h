#pragma once

#include "platform/CThreadSignalStack.h"

#include <functional>
#include <thread>
#include <tuple>
#include <utility>

// Every thread the program and its engine create starts here: it runs `function(arguments...)`
// with an alternate signal stack of its own, so a crash on it, a stack overflow included,
// still leaves a dump. Threads that libraries make for themselves (Qt's, Paho MQTT's,
// PulseAudio's, FFmpeg's) have none.
template <typename Function, typename... Arguments>
std::thread StartProgramThread(Function&& function, Arguments&&... arguments) {
    return std::thread(
        [function = std::forward<Function>(function),
         arguments = std::make_tuple(std::forward<Arguments>(arguments)...)]() mutable {
            const CThreadSignalStack stack;
            std::apply(std::move(function), std::move(arguments));
        });
}
