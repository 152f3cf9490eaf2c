// libavdevice is loaded the first time a camera is opened; when it cannot be, opening the
// camera fails cleanly (the manager then reports "Video.Capture.Error").

#include "capture/CDecodedSource.h"
#include "capture/CDeviceLibrary.h"

#include <gtest/gtest.h>

using namespace rtmpcastrel;

namespace {

constexpr const char* kMissing = "libzel-no-such-device-library.so.0";

} // namespace

TEST(DeviceLibrary, AMissingLibraryFindsNoInputAndSaysWhy) {
    CDeviceLibrary library(kMissing);
    // The second round checks that a failed load stays an ordinary answer: again no input, and
    // again an error that names the library.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(library.FindInput("video4linux2"), nullptr) << "attempt " << attempt;
        EXPECT_NE(library.Error().find(kMissing), std::string::npos) << library.Error();
    }
}

TEST(DeviceLibrary, TheEnginesLibavdeviceIsLoadedOnFirstUseAndHasTheCameraInput) {
    // The message after << is evaluated only on failure, after FindInput has run, so Error() then
    // speaks of that call.
    EXPECT_NE(CDeviceLibrary::Shared().FindInput("video4linux2"), nullptr)
        << CDeviceLibrary::Shared().Error();
    // Null also means an unknown input in a library that did load.
    EXPECT_EQ(CDeviceLibrary::Shared().FindInput("zel-no-such-input"), nullptr);
}

TEST(DeviceLibrary, ACameraWithoutItsLibraryFailsToOpenWithoutStartingAThread) {
    // Declared before the camera, and so destroyed after it: the options carry a plain pointer to
    // this library.
    CDeviceLibrary library(kMissing);
    CDecodedSource camera;
    CDecodedSource::Options options;
    options.url = "/dev/video0";
    options.camera = true;
    options.outWidth = 320;
    options.outHeight = 240;
    options.devices = &library;
    bool ended = false;
    options.onEnd = [&ended] { ended = true; };
    EXPECT_FALSE(camera.Open(options));
    EXPECT_FALSE(camera.Running());
    // A failed Open is told by its return value alone; onEnd is not called for it.
    EXPECT_FALSE(ended);
    EXPECT_EQ(camera.Pictures().Take(), nullptr);
}
