#pragma once

#include <cstdint>

// The records of the minidump file format that the crash dump writes, laid out as the format
// defines them (4-byte packing; all numbers little-endian). RVAs are file offsets.
namespace minidump {

#pragma pack(push, 4)

constexpr uint32_t kSignature = 0x504d444d; // "MDMP"
constexpr uint32_t kVersion = 0xa793;

enum StreamType : uint32_t {
    kThreadListStream = 3,
    kModuleListStream = 4,
    kMemoryListStream = 5,
    kExceptionStream = 6,
    kSystemInfoStream = 7,
    kLinuxMapsStream = 0x47670009, // the text of /proc/self/maps, as Linux dump readers expect
};

constexpr uint16_t kArchitectureAmd64 = 9;
constexpr uint16_t kArchitectureUnknown = 0xffff;
constexpr uint32_t kPlatformLinux = 0x8201;
constexpr uint32_t kCodeViewPdb70 = 0x53445352;    // "RSDS"
constexpr uint32_t kContextAmd64Full = 0x0010000b; // control, integer and floating point

struct LocationDescriptor {
    uint32_t DataSize;
    uint32_t Rva;
};

struct Header {
    uint32_t Signature;
    uint32_t Version;
    uint32_t NumberOfStreams;
    uint32_t StreamDirectoryRva;
    uint32_t CheckSum;
    uint32_t TimeDateStamp;
    uint64_t Flags;
};

struct Directory {
    uint32_t StreamType;
    LocationDescriptor Location;
};

struct MemoryDescriptor {
    uint64_t StartOfMemoryRange;
    LocationDescriptor Memory;
};

struct SystemInfo {
    uint16_t ProcessorArchitecture;
    uint16_t ProcessorLevel;
    uint16_t ProcessorRevision;
    uint8_t NumberOfProcessors;
    uint8_t ProductType;
    uint32_t MajorVersion;
    uint32_t MinorVersion;
    uint32_t BuildNumber;
    uint32_t PlatformId;
    uint32_t CSDVersionRva;
    uint16_t SuiteMask;
    uint16_t Reserved2;
    union {
        struct {
            uint32_t VendorId[3];
            uint32_t VersionInformation;
            uint32_t FeatureInformation;
            uint32_t AMDExtendedCpuFeatures;
        } X86;
        uint64_t ProcessorFeatures[2];
    } Cpu;
};

struct Thread {
    uint32_t ThreadId;
    uint32_t SuspendCount;
    uint32_t PriorityClass;
    uint32_t Priority;
    uint64_t Teb;
    MemoryDescriptor Stack;
    LocationDescriptor ThreadContext;
};

struct ExceptionRecord {
    uint32_t ExceptionCode;  // Linux: the signal number
    uint32_t ExceptionFlags; // Linux: the signal's si_code
    uint64_t ExceptionRecordAddress;
    uint64_t ExceptionAddress;
    uint32_t NumberParameters;
    uint32_t UnusedAlignment;
    uint64_t ExceptionInformation[15];
};

struct ExceptionStream {
    uint32_t ThreadId;
    uint32_t Alignment;
    ExceptionRecord Exception;
    LocationDescriptor ThreadContext;
};

struct FixedFileInfo {
    uint32_t Fields[13]; // all zero: no version resource
};

struct Module {
    uint64_t BaseOfImage;
    uint32_t SizeOfImage;
    uint32_t CheckSum;
    uint32_t TimeDateStamp;
    uint32_t ModuleNameRva;
    FixedFileInfo VersionInfo;
    LocationDescriptor CvRecord;
    LocationDescriptor MiscRecord;
    uint64_t Reserved0;
    uint64_t Reserved1;
};

// The CodeView record naming a module's build: the first 16 bytes of its ELF build id as the
// identifier, age 0, then the file name (UTF-8, NUL-terminated).
struct CodeViewPdb70 {
    uint32_t CvSignature;
    uint8_t Signature[16];
    uint32_t Age;
};

struct M128A {
    uint64_t Low;
    uint64_t High;
};

struct ContextAmd64 {
    uint64_t PHome[6];
    uint32_t ContextFlags;
    uint32_t MxCsr;
    uint16_t SegCs, SegDs, SegEs, SegFs, SegGs, SegSs;
    uint32_t EFlags;
    uint64_t Dr0, Dr1, Dr2, Dr3, Dr6, Dr7;
    uint64_t Rax, Rcx, Rdx, Rbx, Rsp, Rbp, Rsi, Rdi;
    uint64_t R8, R9, R10, R11, R12, R13, R14, R15;
    uint64_t Rip;
    uint8_t FltSave[512]; // the FXSAVE area
    M128A VectorRegister[26];
    uint64_t VectorControl;
    uint64_t DebugControl;
    uint64_t LastBranchToRip;
    uint64_t LastBranchFromRip;
    uint64_t LastExceptionToRip;
    uint64_t LastExceptionFromRip;
};

#pragma pack(pop)

static_assert(sizeof(Header) == 32);
static_assert(sizeof(Directory) == 12);
static_assert(sizeof(MemoryDescriptor) == 16);
static_assert(sizeof(SystemInfo) == 56);
static_assert(sizeof(Thread) == 48);
static_assert(sizeof(ExceptionStream) == 168);
static_assert(sizeof(Module) == 108);
static_assert(sizeof(CodeViewPdb70) == 24);
static_assert(sizeof(ContextAmd64) == 1232);

} // namespace minidump
