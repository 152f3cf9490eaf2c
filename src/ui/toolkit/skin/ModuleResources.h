#pragma once

#include "ui/toolkit/window/WinTypes.h"

#include <cstddef>
#include <string>

// Data built into the program under a name and a type (the skin archive "IDR_ZIPRES" of type
// "ZIPRES"). A program registers its blobs with a static CModuleResource; FindResource looks
// them up (every registered blob belongs to the program's own module).
struct HRSRC__;
using HRSRC = HRSRC__*;

class CModuleResource {
public:
    CModuleResource(const char* name, const char* type, const void* data, size_t size);
    ~CModuleResource();

    CModuleResource(const CModuleResource&) = delete;
    CModuleResource& operator=(const CModuleResource&) = delete;

    const std::string m_name;
    const std::string m_type;
    const void* const m_data;
    const size_t m_size;
};

HINSTANCE GetModuleHandle(const char* moduleName);
// null when the program holds no such resource (a null module means the program too).
HRSRC FindResource(HINSTANCE module, const char16_t* name, const char16_t* type);
DWORD SizeofResource(HINSTANCE module, HRSRC resource);
HRSRC LoadResource(HINSTANCE module, HRSRC resource);
const void* LockResource(HRSRC resource);
void FreeResource(HRSRC resource);
