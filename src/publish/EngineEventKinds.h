#pragma once

#include "ui/toolkit/window/WinTypes.h"

// Kinds of UM_ENGINE_EVENT (its wParam), posted by CScreenCaptureProxy to the main window.
constexpr WPARAM kEngineEventClosed = 2;
constexpr WPARAM kEngineEventText = 12; // lParam: a char[] the receiver frees
constexpr WPARAM kEngineEventAudioError = 13;
constexpr WPARAM kEngineEventVideoError = 14;
