#pragma once

#include "platform/MinidumpFormat.h"

#include <cstddef>
#include <cstdint>
#include <ucontext.h>

// The processor-specific part of the crash dump: turning a signal's machine context into the
// minidump's CPU context record. Async-signal-safe: plain memory copies only.

// Capacity a context record may need on any supported processor.
constexpr std::size_t kMaxMinidumpContextSize = 1232;

// Sets the processor fields of the dump's system information (architecture, family, model,
// vendor and features; "unknown" where no context layout exists). Not for signal handlers.
void FillMinidumpProcessorInfo(minidump::SystemInfo& info);

// Writes the context record for `context` into `out` (kMaxMinidumpContextSize bytes) and
// returns its size; 0 when this processor has no context layout here.
std::size_t FillMinidumpContext(const ucontext_t& context, void* out);

// The stack pointer of a signal context (0 when unknown).
uint64_t StackPointerOf(const ucontext_t& context);

// Below the stack pointer the ABI lets a function keep data without moving the pointer.
constexpr uint64_t kStackRedZone = 128;
