// The skin archive built into the program as the resource "IDR_ZIPRES" of type "ZIPRES".
// ZEL_SKIN_ARCHIVE_PATH names the zip file the build made from skins/.

#include "ui/toolkit/skin/ModuleResources.h"

extern "C" const unsigned char zel_skin_archive[];
extern "C" const unsigned char zel_skin_archive_end[];

asm(".section .rodata\n"
    ".global zel_skin_archive\n"
    ".balign 16\n"
    "zel_skin_archive:\n"
    ".incbin \"" ZEL_SKIN_ARCHIVE_PATH "\"\n"
    ".global zel_skin_archive_end\n"
    "zel_skin_archive_end:\n"
    ".byte 0\n"
    ".previous\n");

namespace {
const CModuleResource g_skinArchive("IDR_ZIPRES", "ZIPRES", zel_skin_archive,
                                    static_cast<size_t>(zel_skin_archive_end - zel_skin_archive));
} // namespace
