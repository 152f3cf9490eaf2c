#pragma once

// What is broadcast. The numbers travel in UM_SWITCH_SOURCE (wParam).
enum class SourceKind : int {
    Desktop = 1, // whole monitor, a region or one application window
    File = 2,    // a media file
    Camera = 3,
};
