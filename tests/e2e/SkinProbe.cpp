/*
 * Loads the program's skin files into a hidden window, so that tests learn where controls lie or
 * get a picture of a dialog without a display. LayOutSkin and RenderSkin both set up the toolkit,
 * build a throwaway window and size it through CreateAt, then read from it before it is destroyed.
 * The resource settings are static, so each call sets them again.
 */
#include "SkinProbe.h"

#include "ui/toolkit/controls/CControlUI.h"
#include "ui/toolkit/window/CPaintManagerUI.h"
#include "ui/toolkit/window/CUiThread.h"
#include "ui/toolkit/window/WindowImplBase.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace zeltest {

namespace {

class ProbeWindow final : public WindowImplBase {
public:
    explicit ProbeWindow(std::u16string skin) : m_skin(std::move(skin)) {}

    // Stand-ins keep the layout of elements the program makes itself (the media display).
    CControlUI* CreateControl(const std::u16string& /*className*/) override {
        return new CControlUI;
    }

protected:
    std::u16string GetWindowClassName() const override { return u"SkinProbe"; }
    std::u16string GetSkinFile() override { return m_skin; }

private:
    std::u16string m_skin;
};

void UseSkinFolder() {
    // Prefers the skins beside the built program and falls back to the source tree when
    // MainWnd.xml is not there.
    std::string skins = std::string(ZEL_BINARY_DIR) + "/bin/zel2.0skin/";
    if (!std::filesystem::exists(skins + "MainWnd.xml")) {
        skins = std::string(ZEL_SOURCE_DIR) + "/skins/xml/";
    }
    CPaintManagerUI::SetResourceZip(nullptr, 0);
    CPaintManagerUI::SetResourceType(UILIB_FILE);
    CPaintManagerUI::SetResourcePath(std::u16string(skins.begin(), skins.end()));
}

// The skin's own window size applies at creation; the size asked for replaces it, as a
// resize on the display does.
void CreateAt(ProbeWindow& probe, SIZE windowSize) {
    probe.Create(nullptr, u"probe", WS_POPUP, 0, 0, 0, windowSize.cx, windowSize.cy);
    probe.ResizeClient(windowSize.cx, windowSize.cy);
    // Lays out at once, because the positions are read straight afterwards with no event loop run
    // in between.
    probe.GetPaintManager().LayoutNow();
}

} // namespace

void StartToolkit() {
    // Has to come before the application exists, since Qt chooses its platform plugin when that is
    // constructed. The 1 overrides a value already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    CUiThread::Instance().EnsureApplication();
    UseSkinFolder();
}

std::map<std::u16string, RECT> LayOutSkin(const std::u16string& skinFile, SIZE windowSize,
                                          const std::vector<std::u16string>& controls) {
    StartToolkit();
    ProbeWindow probe(skinFile);
    CreateAt(probe, windowSize);
    std::map<std::u16string, RECT> where;
    for (const std::u16string& name : controls) {
        // An unknown name is left out of the result, so callers can compare the map's size with
        // the number of names they asked for.
        if (CControlUI* control = probe.GetPaintManager().FindControl(name)) {
            where[name] = control->GetPos();
        }
    }
    return where;
}

RgbImage RenderSkin(const std::u16string& skinFile, SIZE windowSize,
                    const std::map<std::u16string, std::u16string>& texts) {
    StartToolkit();
    ProbeWindow probe(skinFile);
    CreateAt(probe, windowSize);
    for (const auto& [name, text] : texts) {
        if (CControlUI* control = probe.GetPaintManager().FindControl(name)) {
            control->SetText(text);
        }
    }
    // The new texts can change the layout, so it is redone before the grab.
    probe.GetPaintManager().LayoutNow();
    const QImage picture =
        probe.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB888);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(picture.width()) * picture.height() *
                                     3);
    // QImage pads each row to a multiple of 4 bytes while RgbImage gets its rows packed, hence a
    // copy per row: at width 990 a row holds 2970 bytes of pixels but takes up 2972.
    for (int y = 0; y < picture.height(); ++y) {
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * picture.width() * 3,
                    picture.constScanLine(y), static_cast<std::size_t>(picture.width()) * 3);
    }
    return RgbImage(picture.width(), picture.height(), std::move(pixels));
}

} // namespace zeltest
