#include "ui/toolkit/skin/ModuleResources.h"

#include <QString>
#include <algorithm>
#include <mutex>
#include <vector>

namespace {

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

std::vector<CModuleResource*>& Registry() {
    static std::vector<CModuleResource*> registry;
    return registry;
}

std::string Narrow(const char16_t* text) {
    return text == nullptr ? std::string() : QString::fromUtf16(text).toStdString();
}

} // namespace

CModuleResource::CModuleResource(const char* name, const char* type, const void* data, size_t size)
    : m_name(name), m_type(type), m_data(data), m_size(size) {
    std::lock_guard lock(Lock());
    Registry().push_back(this);
}

CModuleResource::~CModuleResource() {
    std::lock_guard lock(Lock());
    std::erase(Registry(), this);
}

HINSTANCE GetModuleHandle(const char* moduleName) {
    // The program itself is the only module that carries resources here.
    return moduleName == nullptr ? reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(1))
                                 : nullptr;
}

HRSRC FindResource(HINSTANCE /*module*/, const char16_t* name, const char16_t* type) {
    // Null or the program's handle: both mean the program itself.
    const std::string wantedName = Narrow(name);
    const std::string wantedType = Narrow(type);
    std::lock_guard lock(Lock());
    for (CModuleResource* resource : Registry()) {
        if (resource->m_name == wantedName && resource->m_type == wantedType) {
            return reinterpret_cast<HRSRC>(resource);
        }
    }
    return nullptr;
}

DWORD SizeofResource(HINSTANCE /*module*/, HRSRC resource) {
    return resource == nullptr
               ? 0
               : static_cast<DWORD>(reinterpret_cast<CModuleResource*>(resource)->m_size);
}

HRSRC LoadResource(HINSTANCE /*module*/, HRSRC resource) {
    return resource;
}

const void* LockResource(HRSRC resource) {
    return resource == nullptr ? nullptr : reinterpret_cast<CModuleResource*>(resource)->m_data;
}

// Resources are compiled into the program and never loaded into memory of their own.
void FreeResource(HRSRC /*resource*/) {}
