#pragma once

#include "RgbImage.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zeltest {

// What a user does on an X display, through the display's own tools: xdotool to find, move
// and click windows, ImageMagick's import for screenshots, display for the root background.
class XDesktop {
public:
    // `environment`: "DISPLAY=:N" and whatever else the tools need.
    XDesktop(std::vector<std::string> environment, int width, int height);

    // The visible window whose title is exactly `title`.
    std::optional<unsigned long> FindWindow(const std::string& title,
                                            std::chrono::milliseconds limit) const;
    // Screen rectangle of the window.
    std::optional<RECT> Geometry(unsigned long window) const;
    bool Click(POINT point) const;
    // Keys (xdotool names: "Escape", "Return", "Tab") and text, to the focused window.
    bool Key(const std::string& key) const;
    bool Type(const std::string& text) const;
    // Press at `from`, move there in steps, release: a drag as a hand makes it.
    bool Drag(POINT from, POINT to) const;
    bool MoveWindow(unsigned long window, POINT topLeft) const;
    // Key presses to the focused window, in order ("Down", "Return", "ctrl+a").
    bool Keys(const std::vector<std::string>& keys) const;
    // The title of the window that has the keyboard focus ("" when none).
    std::string FocusedWindowName() const;
    // The whole screen; empty on failure.
    RgbImage Grab() const;
    bool SavePng(unsigned long window, const std::string& path) const;
    // True once the screen's top-left corner shows the image's (green) corner.
    bool SetRootBackground(const std::string& imagePath) const;

private:
    bool Run(const std::vector<std::string>& argv, std::string* output = nullptr) const;

    std::vector<std::string> m_environment;
    int m_width;
    int m_height;
};

} // namespace zeltest
