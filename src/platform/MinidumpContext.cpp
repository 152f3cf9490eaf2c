#include "platform/MinidumpContext.h"

#include <cstring>

#if defined(__x86_64__)

#include <cpuid.h>

void FillMinidumpProcessorInfo(minidump::SystemInfo& info) {
    info.ProcessorArchitecture = minidump::kArchitectureAmd64;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Returns 0 when the processor lacks the leaf; then only the architecture is set and the other
    // fields keep what the caller put there.
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) {
        return;
    }
    auto& x86 = info.Cpu.X86;
    x86.VendorId[0] = ebx; // "Genu" "ineI" "ntel": the vendor text in register order
    x86.VendorId[1] = edx;
    x86.VendorId[2] = ecx;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
        x86.VersionInformation = eax;
        x86.FeatureInformation = edx;
        // Worked example: eax 0x000906ea gives stepping 0xa, model 0xe and family 6; the extended
        // model 9 then makes the model 0x9e, so ProcessorRevision becomes 0x9e0a.
        const unsigned stepping = eax & 0xf;
        unsigned model = (eax >> 4) & 0xf;
        unsigned family = (eax >> 8) & 0xf;
        // The extended family counts only when the base field is full: base 0xf plus extended 8
        // gives family 0x17.
        if (family == 0xf) {
            family += (eax >> 20) & 0xff;
        }
        if (family >= 6) {
            model += ((eax >> 16) & 0xf) << 4;
        }
        info.ProcessorLevel = static_cast<uint16_t>(family);
        info.ProcessorRevision = static_cast<uint16_t>((model << 8) | stepping);
    }
    if (__get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) != 0) {
        x86.AMDExtendedCpuFeatures = edx;
    }
}

std::size_t FillMinidumpContext(const ucontext_t& context, void* out) {
    static_assert(sizeof(minidump::ContextAmd64) <= kMaxMinidumpContextSize);
    const greg_t* r = context.uc_mcontext.gregs;
    // Built in a local and copied out at the end, so `out` needs no particular alignment. Fields
    // that are not set below, such as the debug registers and SegSs, stay zero.
    minidump::ContextAmd64 c;
    std::memset(&c, 0, sizeof c);
    c.ContextFlags = minidump::kContextAmd64Full;
    // The kernel packs three 16-bit selectors into this one slot: CS lowest, then GS, then FS.
    const auto csgsfs = static_cast<uint64_t>(r[REG_CSGSFS]);
    c.SegCs = static_cast<uint16_t>(csgsfs & 0xffff);
    c.SegGs = static_cast<uint16_t>((csgsfs >> 16) & 0xffff);
    c.SegFs = static_cast<uint16_t>((csgsfs >> 32) & 0xffff);
    c.EFlags = static_cast<uint32_t>(r[REG_EFL]);
    const auto reg = [r](int index) { return static_cast<uint64_t>(r[index]); };
    c.Rax = reg(REG_RAX);
    c.Rcx = reg(REG_RCX);
    c.Rdx = reg(REG_RDX);
    c.Rbx = reg(REG_RBX);
    c.Rsp = reg(REG_RSP);
    c.Rbp = reg(REG_RBP);
    c.Rsi = reg(REG_RSI);
    c.Rdi = reg(REG_RDI);
    c.R8 = reg(REG_R8);
    c.R9 = reg(REG_R9);
    c.R10 = reg(REG_R10);
    c.R11 = reg(REG_R11);
    c.R12 = reg(REG_R12);
    c.R13 = reg(REG_R13);
    c.R14 = reg(REG_R14);
    c.R15 = reg(REG_R15);
    c.Rip = reg(REG_RIP);
    // Without a saved floating-point frame, FltSave and MxCsr stay zero.
    if (context.uc_mcontext.fpregs != nullptr) {
        // The kernel's floating-point frame is the FXSAVE image the record expects.
        static_assert(sizeof(*context.uc_mcontext.fpregs) == sizeof c.FltSave);
        std::memcpy(c.FltSave, context.uc_mcontext.fpregs, sizeof c.FltSave);
        c.MxCsr = context.uc_mcontext.fpregs->mxcsr;
    }
    std::memcpy(out, &c, sizeof c);
    return sizeof c;
}

uint64_t StackPointerOf(const ucontext_t& context) {
    return static_cast<uint64_t>(context.uc_mcontext.gregs[REG_RSP]);
}

#else

// No context layout for this processor yet: the dump still carries the thread list, the modules
// and the signal, but no registers and so no stacks.
void FillMinidumpProcessorInfo(minidump::SystemInfo& info) {
    info.ProcessorArchitecture = minidump::kArchitectureUnknown;
}
std::size_t FillMinidumpContext(const ucontext_t&, void*) {
    return 0;
}
uint64_t StackPointerOf(const ucontext_t&) {
    return 0;
}

#endif
