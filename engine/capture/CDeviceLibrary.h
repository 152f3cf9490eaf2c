#pragma once

// libavdevice, loaded the first time a camera is opened: it alone pulls in some seventy
// shared libraries (SDL, the sound servers' clients, ...) that a screen or file broadcast
// never uses, so the engine does not link it. Once loaded it stays: libavformat keeps
// pointers into it.

#include <mutex>
#include <string>

struct AVInputFormat;

namespace rtmpcastrel {

class CDeviceLibrary {
public:
    explicit CDeviceLibrary(std::string soname);
    CDeviceLibrary(const CDeviceLibrary&) = delete;
    CDeviceLibrary& operator=(const CDeviceLibrary&) = delete;

    // The libavdevice the engine was built against.
    static CDeviceLibrary& Shared();

    // The named device input ("video4linux2"), loading the library first; null (with Error())
    // when the library cannot be loaded or has no such input.
    const AVInputFormat* FindInput(const char* name);
    std::string Error();

private:
    bool LoadLocked();

    const std::string m_soname;
    std::mutex m_mutex;
    bool m_tried = false;
    bool m_loaded = false;
    std::string m_error;
};

} // namespace rtmpcastrel
