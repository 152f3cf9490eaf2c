# Every third-party library comes from Debian's packages (scripts/setup.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED) # libcrypto: MD5 of the login digest
find_package(eclipse-paho-mqtt-c REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Widgets DBus)

pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavdevice libavutil libswscale libswresample libavfilter)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(SPEEXDSP REQUIRED IMPORTED_TARGET speexdsp)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-shm xcb-xfixes xcb-shape xcb-keysyms xcb-damage)
# The shared window's own pixels (the engine's window capture).
pkg_check_modules(XCB_COMPOSITE REQUIRED IMPORTED_TARGET xcb-composite)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xext)
# cpp-httplib: Debian ships it as a compiled library behind the header (local HTTP peers).
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# Wayland desktops: the screen-cast portal over sd-bus, its stream through PipeWire.
pkg_check_modules(PIPEWIRE REQUIRED IMPORTED_TARGET libpipewire-0.3)
pkg_check_modules(SDBUS REQUIRED IMPORTED_TARGET libsystemd)

# libyuv (Debian's libyuv-dev ships no pkg-config file): the engine's colour conversion.
find_path(LIBYUV_INCLUDE_DIR libyuv.h REQUIRED)
find_library(LIBYUV_LIBRARY yuv REQUIRED)
add_library(Zel::libyuv INTERFACE IMPORTED)
target_include_directories(Zel::libyuv INTERFACE ${LIBYUV_INCLUDE_DIR})
target_link_libraries(Zel::libyuv INTERFACE ${LIBYUV_LIBRARY})
