/*
 * Loads the library by its versioned soname on the first FindInput and registers its devices,
 * after which libavformat can look them up by name. One mutex covers the load, the lookup and the
 * error text.
 */
#include "capture/CDeviceLibrary.h"

#include <dlfcn.h>

extern "C" {
#include <libavdevice/version.h>
#include <libavformat/avformat.h>
}

namespace rtmpcastrel {

namespace {

constexpr const char* kRegisterAll = "avdevice_register_all";

std::string SharedSoname() {
    return "libavdevice.so." + std::to_string(LIBAVDEVICE_VERSION_MAJOR);
}

} // namespace

CDeviceLibrary::CDeviceLibrary(std::string soname) : m_soname(std::move(soname)) {}

CDeviceLibrary& CDeviceLibrary::Shared() {
    static CDeviceLibrary library(SharedSoname());
    return library;
}

// The caller must hold m_mutex. Loading is tried once: a failure is final for this object, and
// later calls return false with the first error still in place.
bool CDeviceLibrary::LoadLocked() {
    if (m_tried) {
        return m_loaded;
    }
    m_tried = true;
    // Never closed (see the header).
    void* handle = dlopen(m_soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror(); // names the library
        m_error = reason ? reason : "cannot load " + m_soname;
        return false;
    }
    auto* registerAll = reinterpret_cast<void (*)()>(dlsym(handle, kRegisterAll));
    if (!registerAll) {
        m_error = m_soname + " has no " + kRegisterAll;
        return false;
    }
    // Without this, av_find_input_format would not know the library's device inputs.
    registerAll();
    m_loaded = true;
    return true;
}

const AVInputFormat* CDeviceLibrary::FindInput(const char* name) {
    std::lock_guard lock(m_mutex);
    if (!LoadLocked()) {
        return nullptr;
    }
    const AVInputFormat* format = av_find_input_format(name);
    if (!format) {
        m_error = m_soname + " has no input \"" + name + "\"";
    }
    return format;
}

std::string CDeviceLibrary::Error() {
    std::lock_guard lock(m_mutex);
    return m_error;
}

} // namespace rtmpcastrel
