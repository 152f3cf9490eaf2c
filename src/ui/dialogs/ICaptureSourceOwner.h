#pragma once

#include "publish/SourceKind.h"

#include <memory>
#include <string>

class CScreenCaptureProxy;

// What the source dialogs ask of the main window: the capture area's size, the broadcast
// source, and the proxy of the current login (null before the first login). UI thread only.
class ICaptureSourceOwner {
public:
    virtual ~ICaptureSourceOwner() = default;
    // "640x360" and the like, or "全屏" for the whole monitor.
    virtual void SetCaptureResolution(const std::u16string& text) = 0;
    virtual void SwitchSource(SourceKind kind) = 0;
    virtual std::shared_ptr<CScreenCaptureProxy> Proxy() const = 0;
};
