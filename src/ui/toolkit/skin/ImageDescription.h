#pragma once

#include "ui/toolkit/window/WinTypes.h"

#include <optional>
#include <string>

// An image as skins and controls name it: either a bare file name ("images/x.png") or
// key='value' pairs: file (required), source (the part of the file, l,t,r,b in image pixels),
// dest (where inside the control, l,t,r,b relative to its top-left corner), corner (edges kept
// unscaled when stretching) and fade (0..255 opacity).
struct ImageDescription {
    std::u16string file;
    std::optional<RECT> source;
    std::optional<RECT> dest;
    RECT corner;
    int fade = 255;

    // nullopt for an empty text, an unknown key, an unquoted value or a malformed rectangle.
    static std::optional<ImageDescription> Parse(const std::u16string& text);
};
