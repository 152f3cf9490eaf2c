/*
 * Writes a minidump of the crashing process to a file descriptor from inside the signal handler.
 * PrepareMinidumpWriter runs beforehand, in normal context, to reserve the working memory and
 * gather the system facts. WriteMinidump then reads the memory map, captures the other threads and
 * appends one stream after another through DumpFile, which returns the offset of each piece for
 * the records that refer to it. The header and stream directory come last, written over a gap left
 * at the start. The working state is one global arena, so only one dump can be written at a time.
 */
#include "platform/MinidumpWriter.h"

#include "platform/MinidumpContext.h"
#include "platform/MinidumpFormat.h"
#include "platform/ProcMaps.h"
#include "platform/ThreadCapture.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

// Everything below WriteMinidump runs inside a fatal-signal handler: no allocation, no locks,
// no stdio; only system calls and memory prepared by PrepareMinidumpWriter.

namespace {

using namespace minidump;

constexpr std::size_t kMapsCapacity = 4 << 20;
constexpr std::size_t kMaxMappings = 8192;
// Counts the faulting thread too, so at most 511 others are listed.
constexpr std::size_t kMaxThreads = 512;
constexpr std::size_t kMaxModules = 2048;
constexpr std::size_t kMaxPathUnits = 4096;
// With 512 threads the stacks come to at most 256 MiB, well within the 32-bit offsets of the
// format.
constexpr uint64_t kMaxStackBytes = 512 * 1024; // from the stack pointer up
// Has to equal the number of directory entries WriteMinidump fills; it also sizes the gap at the
// start of the file.
constexpr std::size_t kStreamCount = 6;

// Working memory, reserved once. Fresh anonymous pages read as zero, which is every field's
// initial value, so nothing is touched (and made resident) before a crash.
struct Arena {
    char maps[kMapsCapacity];
    MemoryMapping mappings[kMaxMappings];
    CapturedThread threads[kMaxThreads]; // [0] is the faulting thread
    Thread threadRecords[kMaxThreads];
    MemoryDescriptor stacks[kMaxThreads];
    Module modules[kMaxModules];
    // Scratch for one module path at a time; AppendModuleList writes it out before converting the
    // next.
    char16_t name[kMaxPathUnits + 1];
};

// Null until PrepareMinidumpWriter has reserved it; WriteMinidump refuses to run without it.
Arena* g_arena = nullptr;
// Where the program's argument and environment texts start, at the top of the main thread's
// stack; 0 when unknown. A launch link's credential is among them, so no stack copy reaches it.
uint64_t g_processTexts = 0;
// Stays as prepared. WriteMinidump completes a copy, since the offset of the system text is known
// only once that text is in the file.
SystemInfo g_systemInfo;
char16_t g_osText[512];
std::size_t g_osTextUnits = 0;

// Appends to the dump file, keeping the offset of the next byte. A failed write marks the file
// incomplete but keeps the layout: every record still lands at the offset announced for it.
class DumpFile {
public:
    // The descriptor has to be seekable and stand at the start of an empty file, because m_offset
    // begins at 0 and serves as an absolute position. It is not closed here.
    explicit DumpFile(int fd) : m_fd(fd) {}

    uint32_t Offset() const { return m_offset; }
    bool Complete() const { return m_complete; }

    LocationDescriptor Append(const void* data, std::size_t size) {
        const LocationDescriptor where{static_cast<uint32_t>(size), m_offset};
        // m_offset still names the start of the piece when Skip runs, so a write that broke off
        // after 10 of 48 bytes continues at start + 48.
        if (!WriteAll(data, size)) {
            m_complete = false;
            Skip(size);
        }
        m_offset += static_cast<uint32_t>(size);
        return where;
    }

    // Copies process memory that may be partly unreadable; unreadable pages become zeros.
    LocationDescriptor AppendMemory(uint64_t address, std::size_t size) {
        const LocationDescriptor where{static_cast<uint32_t>(size), m_offset};
        constexpr std::size_t kChunk = 4096;
        for (std::size_t done = 0; done < size;) {
            const std::size_t part = size - done < kChunk ? size - done : kChunk;
            const auto* from = reinterpret_cast<const void*>(address + done);
            // write() answers an unreadable source address with an error instead of raising a
            // fault, so the kernel does the probing. A failed chunk may be partly written, so it
            // is rewound to its start and zeroed whole. A size of 10000 goes out as 4096, 4096 and
            // 1808 bytes.
            if (!WriteAll(from, part)) {
                static const unsigned char zeros[kChunk] = {};
                lseek(m_fd, m_offset + done, SEEK_SET);
                if (!WriteAll(zeros, part)) {
                    m_complete = false;
                }
            }
            done += part;
        }
        m_offset += static_cast<uint32_t>(size);
        // Brings the file position back in step with m_offset even when the zeros could not be
        // written either.
        lseek(m_fd, m_offset, SEEK_SET);
        return where;
    }

    // Moves the file position but not m_offset, so it may be used only after the last Append.
    void WriteAt(uint32_t offset, const void* data, std::size_t size) {
        if (lseek(m_fd, offset, SEEK_SET) < 0 || !WriteAll(data, size)) {
            m_complete = false;
        }
    }

private:
    bool WriteAll(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t written = write(m_fd, bytes, size);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            // Zero counts as failure, or the loop could spin without progress. A short write is no
            // failure: the rest is tried again.
            if (written <= 0) {
                return false;
            }
            bytes += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    }

    void Skip(std::size_t size) { lseek(m_fd, m_offset + size, SEEK_SET); }

    int m_fd;
    uint32_t m_offset = 0;
    bool m_complete = true;
};

pid_t CurrentThreadId() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

// UTF-8 (as the kernel gives paths) to UTF-16; a malformed sequence becomes U+FFFD.
std::size_t Utf8ToUtf16(const char* text, std::size_t length, char16_t* out, std::size_t room) {
    constexpr std::size_t kInvalid = 4;
    std::size_t units = 0;
    // Goes on only while two units are free, so a surrogate pair is never cut in half; text beyond
    // that is dropped.
    for (std::size_t i = 0; i < length && units + 2 <= room;) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t extra = lead < 0x80    ? 0
                                  : lead >= 0xf0 ? 3
                                  : lead >= 0xe0 ? 2
                                  : lead >= 0xc0 ? 1
                                                 : kInvalid;
        // A sequence that runs past the end of the text is refused here, before the loop below
        // could read beyond it.
        bool ok = extra != kInvalid && i + extra < length;
        // The mask strips the length bits of the lead byte: 0xC3 0xA9 has extra 1, so 0x03 remains
        // and the result is (0x03 << 6) | 0x29 = 0xE9. Leads from 0xF8 up keep a high bit and end
        // above 0x10ffff, which the check after the loop refuses.
        uint32_t code = ok ? (lead & (0x7fU >> extra)) : 0;
        for (std::size_t k = 1; ok && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            ok = (next & 0xc0) == 0x80;
            code = (code << 6) | (next & 0x3fU);
        }
        if (!ok || code > 0x10ffff) {
            out[units++] = u'\xfffd';
            // Passes over one byte only, so a valid character right after a broken lead is still
            // decoded.
            ++i;
            continue;
        }
        i += extra + 1;
        if (code >= 0x10000) {
            // U+1F600 becomes 0xF600 here; its upper bits 0x3D give 0xD83D and its lower ten bits
            // 0x200 give 0xDE00.
            code -= 0x10000;
            out[units++] = static_cast<char16_t>(0xd800 + (code >> 10));
            out[units++] = static_cast<char16_t>(0xdc00 + (code & 0x3ff));
        } else {
            out[units++] = static_cast<char16_t>(code);
        }
    }
    return units;
}

// A minidump string: its length in bytes, the UTF-16 text, a NUL.
uint32_t AppendString(DumpFile& file, const char16_t* text, std::size_t units) {
    // The length leaves out the NUL: two units give 4 and take 4 + 4 + 2 = 10 bytes in the file.
    // The offset returned is that of the length.
    const auto bytes = static_cast<uint32_t>(units * sizeof(char16_t));
    const uint32_t rva = file.Append(&bytes, sizeof bytes).Rva;
    file.Append(text, units * sizeof(char16_t));
    const char16_t nul = 0;
    file.Append(&nul, sizeof nul);
    return rva;
}

// The ids of this process's threads other than `self`, from /proc/self/task.
std::size_t ListOtherThreads(pid_t self, CapturedThread* threads, std::size_t capacity) {
    // Reads the directory with raw system calls because opendir allocates. On failure the dump
    // simply holds the faulting thread alone.
    const int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    struct DirectoryEntry { // linux_dirent64
        uint64_t inode;
        int64_t next;
        unsigned short length;
        unsigned char type;
        char name[1];
    };
    std::size_t count = 0;
    alignas(8) char buffer[4096];
    for (;;) {
        const long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const DirectoryEntry*>(buffer + at);
            // Records differ in size, as the name runs on past its declared single byte, so the
            // step is the length stored in each.
            at += entry->length;
            pid_t tid = 0;
            const char* c = entry->name;
            for (; *c >= '0' && *c <= '9'; ++c) {
                tid = tid * 10 + (*c - '0');
            }
            // "." and ".." stop at their first character and fail this test. Only the tid is set
            // here; CaptureThreads gets the entries next.
            if (*c == '\0' && tid > 0 && tid != self && count < capacity) {
                threads[count++].tid = tid;
            }
        }
    }
    close(fd);
    return count;
}

// The stack memory of a thread: from just below its stack pointer to the top of the mapping
// holding it, at most kMaxStackBytes.
MemoryDescriptor AppendStack(DumpFile& file, uint64_t stackPointer, const MemoryMapping* maps,
                             std::size_t mapCount) {
    MemoryDescriptor stack{};
    const MemoryMapping* mapping = FindMapping(maps, mapCount, stackPointer);
    // The empty descriptor returned here has DataSize 0, by which WriteMinidump leaves the stack
    // out of the memory list.
    if (mapping == nullptr || !mapping->readable) {
        return stack;
    }
    uint64_t start = stackPointer - kStackRedZone;
    // The red zone may reach below the mapping, or wrap round for a pointer under 128. For a
    // mapping from 0x1000 and a pointer of 0x1040, start would be 0xfc0 and is raised to 0x1000.
    if (start < mapping->start || start > stackPointer) {
        start = mapping->start;
    }
    uint64_t end = mapping->end;
    // Cuts at the high end, which keeps the innermost calls, as the stack grows downwards.
    if (end - start > kMaxStackBytes) {
        end = start + kMaxStackBytes;
    }
    if (g_processTexts > start && g_processTexts < end) {
        end = g_processTexts;
    }
    stack.StartOfMemoryRange = start;
    stack.Memory = file.AppendMemory(start, static_cast<std::size_t>(end - start));
    return stack;
}

bool IsReadable(const MemoryMapping* maps, std::size_t count, uint64_t address, uint64_t size) {
    // The range has to lie within one mapping; one that runs over into the next is refused even if
    // that is readable too. The last test catches a size that wraps round the address space.
    const MemoryMapping* mapping = FindMapping(maps, count, address);
    return mapping != nullptr && mapping->readable && address + size <= mapping->end &&
           address + size >= address;
}

// The GNU build id of the ELF image mapped at base (in memory, through its program headers);
// false when it has none or its headers cannot be read safely.
bool ReadBuildId(uint64_t base, const MemoryMapping* maps, std::size_t count, uint8_t id[16]) {
    // The image is read through plain pointers, so each range is checked against the map first: a
    // fault here would strike inside the signal handler. When the function returns false, `id` is
    // left as it was.
    if (!IsReadable(maps, count, base, sizeof(Elf64_Ehdr))) {
        return false;
    }
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(base);
    // The entry size has to match because the program headers are indexed as an array below.
    if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_phentsize != sizeof(Elf64_Phdr)) {
        return false;
    }
    const uint64_t phdrs = base + header->e_phoff;
    if (!IsReadable(maps, count, phdrs, uint64_t{header->e_phnum} * sizeof(Elf64_Phdr))) {
        return false;
    }
    const auto* programHeaders = reinterpret_cast<const Elf64_Phdr*>(phdrs);
    uint64_t firstLoad = UINT64_MAX;
    for (unsigned i = 0; i < header->e_phnum; ++i) {
        if (programHeaders[i].p_type == PT_LOAD && programHeaders[i].p_vaddr < firstLoad) {
            firstLoad = programHeaders[i].p_vaddr & ~uint64_t{0xfff};
        }
    }
    if (firstLoad == UINT64_MAX) {
        return false;
    }
    // Turns addresses in the program headers into real ones. An image linked and mapped at
    // 0x400000 has bias 0; one linked from 0 has its base as the bias. firstLoad was rounded down
    // to a page because mappings begin on page boundaries.
    const uint64_t bias = base - firstLoad;
    for (unsigned i = 0; i < header->e_phnum; ++i) {
        const Elf64_Phdr& note = programHeaders[i];
        if (note.p_type != PT_NOTE || !IsReadable(maps, count, bias + note.p_vaddr, note.p_memsz)) {
            continue;
        }
        for (uint64_t at = 0; at + sizeof(Elf64_Nhdr) <= note.p_memsz;) {
            const auto* entry = reinterpret_cast<const Elf64_Nhdr*>(bias + note.p_vaddr + at);
            // A note is a 12-byte header, a name and a descriptor, the latter two padded to 4
            // bytes: a 20-byte GNU build id takes 12 + 4 + 20 = 36. The sums are 64-bit, so huge
            // sizes in a damaged note cannot wrap, and an entry passing the end of the segment
            // stops the walk.
            const uint64_t nameSize = (uint64_t{entry->n_namesz} + 3) & ~uint64_t{3};
            const uint64_t descSize = (uint64_t{entry->n_descsz} + 3) & ~uint64_t{3};
            const auto* name = reinterpret_cast<const char*>(entry + 1);
            const uint64_t next = at + sizeof(Elf64_Nhdr) + nameSize + descSize;
            if (next > note.p_memsz) {
                break;
            }
            // The name size counts the NUL, hence 4 for "GNU".
            if (entry->n_type == NT_GNU_BUILD_ID && entry->n_namesz == 4 &&
                std::memcmp(name, "GNU", 4) == 0) {
                // A 20-byte id is cut to its first 16 bytes; a shorter one is filled up with
                // zeros.
                const std::size_t copy = entry->n_descsz < 16 ? entry->n_descsz : 16;
                std::memset(id, 0, 16);
                std::memcpy(id, name + nameSize, copy);
                return true;
            }
            at = next;
        }
    }
    return false;
}

// A list stream: the number of records, then the records.
template <typename Record>
LocationDescriptor AppendList(DumpFile& file, const Record* records, uint32_t count) {
    // The stream begins at the count, so that offset is returned, with the size of both pieces:
    // three threads make 4 + 3 * 48 = 148 bytes.
    const uint32_t rva = file.Append(&count, sizeof count).Rva;
    file.Append(records, count * sizeof(Record));
    return {static_cast<uint32_t>(sizeof count + count * sizeof(Record)), rva};
}

bool SamePath(const MemoryMapping& a, const MemoryMapping& b) {
    // Comparing the inode keeps apart two files that had the same path at different times, such as
    // a library replaced while loaded.
    return a.inode == b.inode && a.pathLength == b.pathLength &&
           std::memcmp(a.path, b.path, a.pathLength) == 0;
}

// One module per file mapped from offset 0 with code in it: its first mapping to the end of
// the last adjacent mapping of the same file.
LocationDescriptor AppendModuleList(DumpFile& file, const MemoryMapping* maps, std::size_t count) {
    Arena& arena = *g_arena;
    uint32_t moduleCount = 0;
    for (std::size_t i = 0; i < count && moduleCount < kMaxModules; ++i) {
        const MemoryMapping& first = maps[i];
        // Passes over anonymous memory, bracketed names such as [stack], and mappings from the
        // middle of a file.
        if (first.inode == 0 || first.offset != 0 || first.pathLength == 0 ||
            first.path[0] != '/') {
            continue;
        }
        uint64_t end = first.end;
        bool executable = first.executable;
        std::size_t next = i + 1;
        // Mappings of 0x1000-0x2000 and 0x2000-0x5000 of one file give a size of 0x4000. Anonymous
        // memory has inode 0 and so ends the run.
        for (; next < count && SamePath(maps[next], first); ++next) {
            end = maps[next].end;
            executable = executable || maps[next].executable;
        }
        if (!executable) {
            continue;
        }
        Module& module = arena.modules[moduleCount++];
        module = Module{};
        module.BaseOfImage = first.start;
        module.SizeOfImage = static_cast<uint32_t>(end - first.start);
        const std::size_t units =
            Utf8ToUtf16(first.path, first.pathLength, arena.name, kMaxPathUnits);
        // The name and the build record go into the file before the module list, because the
        // module's record holds their offsets.
        module.ModuleNameRva = AppendString(file, arena.name, units);

        CodeViewPdb70 codeView{};
        codeView.CvSignature = kCodeViewPdb70;
        // The result is not needed: without a build id the signature stays zero.
        ReadBuildId(first.start, maps, count, codeView.Signature);
        module.CvRecord = file.Append(&codeView, sizeof codeView);
        file.Append(first.path, first.pathLength);
        const char nul = '\0';
        file.Append(&nul, 1);
        // The path follows the fixed part directly, so one location covers both: a path of 16
        // characters gives 24 + 16 + 1 = 41 bytes.
        module.CvRecord.DataSize += static_cast<uint32_t>(first.pathLength + 1);
        // The loop's own increment then lands on `next`, the first mapping not yet taken.
        i = next - 1;
    }
    return AppendList(file, arena.modules, moduleCount);
}

// Field 48 of /proc/self/stat (arg_start); 0 when it cannot be read.
uint64_t ReadProcessTextsStart() {
    const int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    char text[2048];
    const ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    if (length <= 0) {
        return 0;
    }
    text[length] = '\0';
    // The command name (field 2) is in parentheses and may hold blanks and ")" itself.
    char* field = std::strrchr(text, ')');
    // Each step moves to the blank before field number + 1, so the step for 47 ends just before
    // field 48. A line with too few fields gives null, and so 0.
    for (int number = 2; field != nullptr && number < 48; ++number) {
        field = std::strchr(field + 1, ' ');
    }
    return field == nullptr ? 0 : std::strtoull(field + 1, nullptr, 10);
}

} // namespace

// Has to return before the crash handler can run. Once it has succeeded, a further call does
// nothing; after a failed reservation g_arena is still null, so it can be tried again.
bool PrepareMinidumpWriter() {
    if (g_arena != nullptr) {
        return true;
    }
    void* memory = mmap(nullptr, sizeof(Arena), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) {
        return false;
    }
    g_arena = static_cast<Arena*>(memory);
    PrepareThreadCapture();
    g_processTexts = ReadProcessTextsStart();

    g_systemInfo = SystemInfo{};
    FillMinidumpProcessorInfo(g_systemInfo);
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    // The field is one byte wide, so a higher count is shown as 255.
    g_systemInfo.NumberOfProcessors = static_cast<uint8_t>(processors > 255 ? 255 : processors);
    g_systemInfo.PlatformId = kPlatformLinux;
    utsname system{};
    if (uname(&system) == 0) {
        // "Linux 6.1.0-18-amd64 #1 SMP ... x86_64", the form Linux dump readers show.
        char text[sizeof g_osText / sizeof g_osText[0]];
        const char* parts[] = {system.sysname, system.release, system.version, system.machine};
        std::size_t length = 0;
        for (const char* part : parts) {
            // The bound leaves room for the blank that follows each part.
            for (const char* c = part; *c != '\0' && length + 2 < sizeof text; ++c) {
                text[length++] = *c;
            }
            if (length + 1 < sizeof text) {
                text[length++] = ' ';
            }
        }
        // length - 1 drops the blank after the last part.
        g_osTextUnits = Utf8ToUtf16(text, length - 1, g_osText, sizeof text);
        char* rest = nullptr;
        // strtoul leaves `rest` at the first character that is no digit, so "6.1.0-18-amd64" gives
        // 6, 1 and 0. A part that is missing stays 0.
        g_systemInfo.MajorVersion = static_cast<uint32_t>(std::strtoul(system.release, &rest, 10));
        if (*rest == '.') {
            g_systemInfo.MinorVersion = static_cast<uint32_t>(std::strtoul(rest + 1, &rest, 10));
        }
        if (*rest == '.') {
            g_systemInfo.BuildNumber = static_cast<uint32_t>(std::strtoul(rest + 1, &rest, 10));
        }
    }
    return true;
}

bool WriteMinidump(int fd, int signal, const siginfo_t* info, const void* context) {
    // Both `info` and `context` have to be non-null; they are read below without a check.
    if (g_arena == nullptr) {
        return false;
    }
    Arena& arena = *g_arena;
    const auto& faulting = *static_cast<const ucontext_t*>(context);
    const pid_t self = CurrentThreadId();

    // Stacks, build ids and modules are all looked up in this one snapshot of the map, whose text
    // also becomes a stream of its own.
    const std::size_t mapsLength = ReadProcSelfMaps(arena.maps, kMapsCapacity);
    const std::size_t mapCount =
        ParseProcMaps(arena.maps, mapsLength, arena.mappings, kMaxMappings);
    // Slot 0 is kept for the faulting thread, which is why the capacity passed is one less.
    CapturedThread* others = arena.threads + 1;
    const std::size_t otherCount = ListOtherThreads(self, others, kMaxThreads - 1);
    CaptureThreads(others, otherCount);

    DumpFile file(fd);
    Directory directory[kStreamCount] = {};
    const std::size_t headerSize = sizeof(Header) + sizeof directory;
    static const char zeros[headerSize] = {};
    // Holds back 32 + 6 * 12 = 104 bytes for the header and directory, whose contents are not
    // known yet. They stay zero until the end, so a dump broken off midway has no signature.
    file.Append(zeros, headerSize);

    SystemInfo systemInfo = g_systemInfo;
    systemInfo.CSDVersionRva = AppendString(file, g_osText, g_osTextUnits);
    directory[0] = {kSystemInfoStream, file.Append(&systemInfo, sizeof systemInfo)};

    // The faulting thread first, then every other thread; those that answered the capture
    // with their context and stack.
    CapturedThread& crashed = arena.threads[0];
    crashed.tid = self;
    crashed.contextSize = FillMinidumpContext(faulting, crashed.context);
    crashed.stackPointer = StackPointerOf(faulting);
    LocationDescriptor crashedContext{};
    uint32_t threadCount = 0;
    uint32_t stackCount = 0;
    for (std::size_t i = 0; i <= otherCount; ++i) {
        const CapturedThread& thread = arena.threads[i];
        Thread& record = arena.threadRecords[threadCount];
        record = Thread{};
        record.ThreadId = static_cast<uint32_t>(thread.tid);
        // The faulting thread needs no capture, as its context comes from the signal itself. A
        // thread that gave no context is still listed, by its id alone.
        if ((i == 0 || WasCaptured(thread)) && thread.contextSize > 0) {
            record.ThreadContext = file.Append(thread.context, thread.contextSize);
            record.Stack = AppendStack(file, thread.stackPointer, arena.mappings, mapCount);
        }
        if (i == 0) {
            crashedContext = record.ThreadContext;
        }
        if (record.Stack.Memory.DataSize > 0) {
            arena.stacks[stackCount++] = record.Stack; // the memory list names the same bytes
        }
        ++threadCount;
    }
    directory[1] = {kThreadListStream, AppendList(file, arena.threadRecords, threadCount)};
    directory[2] = {kMemoryListStream, AppendList(file, arena.stacks, stackCount)};

    ExceptionStream exception{};
    exception.ThreadId = static_cast<uint32_t>(self);
    exception.Exception.ExceptionCode = static_cast<uint32_t>(signal);
    exception.Exception.ExceptionFlags = static_cast<uint32_t>(info->si_code);
    // For SIGSEGV and SIGBUS this is the memory address that faulted, for SIGILL and SIGFPE that
    // of the instruction.
    exception.Exception.ExceptionAddress = reinterpret_cast<uint64_t>(info->si_addr);
    // Points at the bytes already written for the first thread's record, so the context is stored
    // once.
    exception.ThreadContext = crashedContext;
    directory[3] = {kExceptionStream, file.Append(&exception, sizeof exception)};

    directory[4] = {kModuleListStream, AppendModuleList(file, arena.mappings, mapCount)};
    directory[5] = {kLinuxMapsStream, file.Append(arena.maps, mapsLength)};

    Header header{};
    header.Signature = kSignature;
    header.Version = kVersion;
    header.NumberOfStreams = kStreamCount;
    header.StreamDirectoryRva = sizeof(Header);
    header.TimeDateStamp = static_cast<uint32_t>(time(nullptr));
    // Comes after the last Append, since WriteAt moves the file position.
    file.WriteAt(0, &header, sizeof header);
    file.WriteAt(sizeof header, directory, sizeof directory);

    // Pairs with CaptureThreads above. There is no return between the two, and a new one would
    // have to make this call as well.
    ReleaseCapturedThreads();
    return file.Complete();
}
