#pragma once

// The publish engine interface. The engine (libRtmpCastrel.so) captures the screen (or a
// window, a camera, a media file) and the microphone, encodes H.264 + AAC, publishes FLV over
// RTMP and records FLV locally. The program loads the library with dlopen and calls
// CreateRtmpPublishManager; nothing of the engine's libraries appears here.
//
// Conventions for every operation:
// - Integers are signed 32-bit; text is NUL-terminated 8-bit (the program's ANSI code page;
//   paths are passed to the file system unchanged).
// - Every operation may be called at any time, in any order, from any thread, and returns at
//   once (a device or file is opened before PlayFile returns; nothing else blocks on the
//   network). bool results: true = accepted. Values out of range are clamped, not refused.
// - Settings given while idle apply at the next Start; settings given while live apply at once
//   where the stream allows it (capture rectangle, window, source, volume, frame rate, key-frame
//   interval, a bit rate or quality within the current rate mode); output size, audio format,
//   B-frame count, preview window and a change between constant and variable rate apply when
//   capture next starts (the next Start while nothing is being recorded).
// - Callbacks (IRtmpPublishManagerNotify) come on one engine thread of their own, in order,
//   never while the engine holds a lock: a callback may call any operation except Release.
//
// Status strings (OnStatus), exactly these sequences:
// - Start, server accepts the connection and the stream name:
//     "NetConnection.Connect.Success", then "NetStream.Publish.Start" when the first media
//     packet has been sent; after Stop: "NetConnection.Connect.Closed".
// - Server unreachable or refusing the connection: "NetConnection.Connect.Failed" only; the
//   engine is idle again (Start may be called again).
// - Stream name held by another publisher: "NetStream.Publish.PublisherExists" only; idle.
// - Every connection attempt (the first and each reconnection) ends within 10 s, whatever the
//   server does (silent, trickling, garbage).
// - Connection broken while live (a reset, a close, or data that stops leaving for 3 s: a
//   dead link): no status string while the engine reconnects by itself, for as long as the
//   outage lasts: {"cmd":"OnReconnecting"} when the link is judged dead; the path is probed
//   every half second (which also clears a dead connection the server still holds, so a
//   stream name it keeps for the dead publisher is free at once); attempts that reach the
//   server and fail (refused, the name still in use) are retried after a back-off of 250 ms
//   doubling to 4 s; one "ReconnTimes" event per successful reconnection, then
//   {"cmd":"OnReconnected"} when media flows again. Capture and recording go on throughout.
//   Only with ZEL_ENGINE_RECONNECT_LIMIT set (failed attempts in a row; 0 = never
//   reconnect) does it give up: "NetConnection.Connect.Closed"; idle.
// - Stop while connecting, live or reconnecting: "NetConnection.Connect.Closed". Stop while
//   idle: nothing.
// - A microphone that cannot be opened: "Audio.Capture.Error" (the stream carries silence);
//   a screen, window or camera that cannot be captured: "Video.Capture.Error" (the stream
//   carries the last picture, or black). Both may come at any time after Start; the broadcast
//   goes on.
//
// Event texts (OnEngineEvent): one compact JSON object per text, one member each:
//   {"RtmpSerIP":"127.0.0.1"}          address connected to, after each connection
//   {"DNSAnylzeTime":3}                 name resolution, milliseconds, after each connection
//   {"ConnUntilSuccessTime":45}         Start (or reconnection start) to accepted stream, ms
//   {"MaxSendBuffSize":123456}          bytes waiting to be sent, each time the maximum grows
//   {"ReconnTimes":1}                   one reconnection succeeded (the value counts them)
//   {"cmd":"OnReconnecting"}            the link is judged dead: the engine reconnects
//   {"cmd":"OnReconnected"}             media flows again after an outage
//   {"VideoRate":1000000}               the video rate (bit/s) the path allows now: lowered
//                                       when what waits to be sent grows, raised back to
//                                       the room's rate (a constant quality's ceiling)
//   {"cmd":"OnMtvCapturePlayComplete"}  the media file of PlayFile reached its end (once)
//   {"cmd":"OnRecordError"}             the recording cannot be written (a full disk): it
//                                       ends at its last whole packet; the broadcast goes on
//   {"TlsRefused":"certificate has expired"}  an rtmps:// server's certificate was refused:
//                                       why, before "NetConnection.Connect.Failed"
//   {"DestinationDown":"rtmp://h:1935"} a further destination failed or gave up (no key)
//   {"DestinationUp":"rtmp://h:1935"}   a further destination is back after a broken link
//
// Values the engine defines:
// - Video bit rate in bit/s. SetVideoParams/SetVideoRate with a bit rate > 0: constant rate
//   (x264 bitrate = maxrate = bufsize). Bit rate 0 with a quality > 0: variable rate by
//   quality. Bit rate 0 and quality 0: constant rate at the default rate
//   width * height * fps / 10 bit/s (0.1 bit per pixel), clamped to 300000..8000000.
// - Quality (SetVideoRate, "SetVBRQuality"): the x264 constant rate factor, 1..51; LOWER is
//   better picture and more bits (18 very good, 23 good, 28 fair); values above 51 count as 51.
//   Variable rate is capped at three times the default rate so a busy screen cannot flood the
//   network.
// - "SetAbrQmin" "qMin": smallest quantiser x264 may use, 0..51 (0 = x264's own minimum).
// - "SetTlsCaFile" "path": further certificate authorities (PEM) trusted besides the
//   system's store by rtmps:// ("" for none). The certificate is always verified.
// - "SetExtraDestinations" "destinations": [{"url":"rtmp://h/app","stream":"key"},
//   {"url":"srt://h:port?streamid=..."}], at most 8, all or nothing, from the next Start on:
//   each gets the same encoded stream with its own queue, reconnection and dead-link watch.
//   Their statuses are not the broadcast's; "GetStatistics" lists their figures under
//   "destinations". SetPublishUrl and these URLs take rtmp://, rtmps:// (port 443) and
//   srt://host:port?streamid=&passphrase=&latency=MS (MPEG-TS over SRT).
// - "SetBframeCount" "BframeCount": B-frames between references, 0..4 (0 = none: lowest
//   latency).
// - Key-frame interval in frames; <= 0 means fps * 3. fps is clamped to 1..60.
// - Audio bit rate (SetAudioParams): bit/s when >= 1000 (32000); values 1..999 are kbit/s
//   (32 = 32000); 0 = the default 64000 per channel. The result is clamped to 16000..320000.
//   Sample rate: 8000..96000 (44100 default for 0); channels 1 or 2; bits per sample only
//   describes the capture format (16 assumed); the last flag is ignored.
// - Volume (SetVolume, SetAudioParams): 0..100, linear gain volume / 100; mute = silence.
// - SetVolumeMagnify(gain, maxFactor): microphone gain in twentieths: factor = gain / 20, so
//   the stored default 20 is the natural level (x1), 40 doubles it, 10 halves it; gain <= 0
//   counts as 20. The factor is capped at maxFactor (the program passes 3: at most x3; <= 0
//   counts as 3). Samples are clipped, never wrapped.
// - Window handles are X11 window ids (0 = none), or kDesktopChosenWindow: the window the
//   presenter chooses in the desktop's own chooser (the screen-cast portal, on a Wayland
//   session), asked for when it is first shown; its grant is kept beside the monitor's
//   (restoreTokenFile + ".window"). A shared window that goes away is "Video.Capture.Error",
//   and the last picture stays until the next choice.
//
// Commands (SendCommand): JSON {"cmd": text, "params": {...}}:
//   "ScreenCaptureSettings" {"isFullScreen": bool, "isFollowCursor": bool}
//   "ScreenCastSettings" {"capture": "auto" | "x11" | "portal", "restoreTokenFile": path}:
//     how the screen is captured from the next Start (auto: the desktop's screen-cast portal on
//     a Wayland session, the X server otherwise; defaults from ZEL_SCREEN_CAPTURE) and where the
//     portal's grant is kept (default ZEL_SCREENCAST_TOKEN_FILE; none: asked at every Start).
//     On the portal path a refused or lost grant is "Video.Capture.Error"; where the monitor's
//     place on the desktop is unknown, the capture rectangle cannot be cut from it: the whole
//     monitor goes out and "Video.Capture.WholeMonitor" is sent once per Start.
//   "WindowShareSettings" {"whenClosed": "last" | "black"}: what stays on air once the window
//     of SetCaptureWindow has closed (after "Video.Capture.Error"), until the next choice of
//     source, rectangle or window: its last picture (the default) or black. Other values are
//     refused. A minimised window keeps its last picture until it is shown again.
//   "SetBframeCount" {"BframeCount": int}, "SetVBRQuality" {"Quality": int},
//   "SetAbrQmin" {"qMin": int}
//   "GetStatistics" {}: answers in the reply buffer (below) with
//     {"captured":N,"skipped":N,"sent":N,"dropped":N,"reconnections":N,"publishStartMs":N,
//      "reconnectAttempts":N,"outageMs":N,"lastOutageMs":N,"liveAgainMs":N}
//     (video frames captured, capture slots skipped because capture and encoding fell behind,
//     video frames sent, video frames dropped under congestion,
//     reconnections, milliseconds from Start to "NetStream.Publish.Start", -1 if not yet;
//     reconnection attempts, failed and successful (a silent half-second probe counts as
//     one), milliseconds of outage in all and of the last one (link judged dead to media
//     flowing again, -1 if none), and for the last outage from the server answering again
//     to media flowing, -1 if none).
//   The reply: reply is the address of a pointer to a buffer of at least 1024 bytes; a command
//   that answers writes at most 1023 bytes and a NUL there; other commands leave it untouched.
//   Unknown commands or malformed JSON return false.

#include <cstdint>

// SetCaptureWindow: the window the desktop's own chooser gives (see above).
inline constexpr uintptr_t kDesktopChosenWindow = UINTPTR_MAX;

class IRtmpPublishManager {
public:
    virtual bool SendCommand(const char* json, char** reply) = 0;
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    // Frame rate and key-frame interval of the screen source; switches back to the screen
    // (rectangle or window) from a camera or a media file.
    virtual bool SetDesktopRate(int32_t fps, int32_t keyFrameInterval) = 0;
    // Screen rectangle in screen pixels (reserved: 0). Clipped to the screen; width or height
    // <= 0 captures the whole screen. Movable and resizable while live: the picture is scaled
    // into the output size (aspect kept, black borders). Ends full-screen capture.
    virtual bool SetCaptureRect(int32_t reserved, int32_t width, int32_t height, int32_t left,
                                int32_t top) = 0;
    virtual bool SetFullScreen(bool fullScreen) = 0;
    virtual bool IsFullScreen() = 0;
    // Back to the capture rectangle.
    virtual bool ClearCaptureWindow() = 0;
    // Captures only this X11 window (its inside), following its size: its own pixels, so
    // windows over it or a part of it off the screen do not show. A window that goes away
    // keeps its last picture on air (or black, "WindowShareSettings") and gives
    // "Video.Capture.Error"; the broadcast goes on. False for a value that is not an X11
    // window id.
    virtual bool SetCaptureWindow(uintptr_t window) = 0;
    // Broadcasts a media file (anything libavformat reads) in real time, paced by its
    // timestamps, scaled into the output size; its sound is mixed with the microphone. Opens
    // the file before returning (without holding the engine's lock): false (and IsFilePlaying
    // false) when it cannot, when the path is not a regular file (a FIFO, a device), or when
    // nothing is running (no broadcast, no recording); the broadcast goes on either way. At
    // the end of the file, {"cmd":"OnMtvCapturePlayComplete"} once; the last picture stays.
    virtual bool PlayFile(const char* path, int32_t fps, int32_t keyFrameInterval) = 0;
    // True while the file of the last PlayFile is on air and not at its end.
    virtual bool IsFilePlaying() = 0;
    // Back to the screen.
    virtual bool StopFile() = 0;
    // Switches the live stream to a camera (index into GetVideoDevices) without a reconnect.
    // A camera that cannot be opened (or fails later): "Video.Capture.Error", false, and the
    // stream keeps its picture. Needs a running broadcast or recording.
    virtual bool SwitchToCamera(int32_t index, int32_t fps, int32_t keyFrameInterval) = 0;
    // speexdsp's noise suppression (-30 dB) on the microphone; switchable while live.
    virtual bool EnableNoiseSuppression(bool enable) = 0;
    virtual bool SetVolumeMagnify(int32_t gain, int32_t maxFactor) = 0;
    // (bit rate, 0) constant rate, (0, quality) variable rate; see above.
    virtual bool SetVideoRate(int32_t bitRate, int32_t quality) = 0;
    // Device names as UTF-16, NUL-terminated. *names points to an engine-owned array of
    // *count names, valid until the next call of the same operation or Release. Cameras:
    // Video4Linux2 devices, then the built-in test pattern "Zel Test Pattern Camera" when
    // ZEL_ENGINE_TEST_CAMERA=1. Microphones: PulseAudio sources, monitors of outputs left out.
    virtual bool GetVideoDevices(const char16_t*** names, int32_t* count) = 0;
    virtual bool GetAudioDevices(const char16_t*** names, int32_t* count) = 0;
    // Index into the last list returned; -1 = no device. An index that does not name a device
    // gives the capture error at Start. Without a selection the system default microphone
    // is used.
    virtual bool SelectVideoDevice(int32_t index) = 0;
    virtual bool SelectAudioDevice(int32_t index) = 0;
    virtual bool SetAudioParams(int32_t sampleRate, int32_t channels, int32_t bitsPerSample,
                                int32_t bitRate, int32_t volume, bool flag) = 0;
    // previewWindow: X11 window id the outgoing picture is drawn into, scaled to fit, at most
    // 15 times a second (0 = no preview).
    virtual bool SetVideoParams(int32_t width, int32_t height, int32_t fps, int32_t bitRate,
                                uintptr_t previewWindow, int32_t keyFrameInterval) = 0;
    // url "rtmp://host[:port]" (1935 when absent), application and stream name.
    virtual bool SetPublishUrl(const char* url, const char* application, const char* stream) = 0;
    // Volume and gain apply to the sound sent: the microphone with what is mixed into it.
    virtual bool SetVolume(int32_t volume, bool mute) = 0;
    // Mixes the computer's own sound (PulseAudio's monitor of the default output) with the
    // microphone; switchable while live. False when the monitor cannot be opened.
    virtual bool EnableAudioMix(bool enable) = 0;
    // Accepted and kept; no visible effect.
    virtual bool SetTextOption(const char* text) = 0;
    // FLV path of the local recording; takes effect at the next EnableRecord(true).
    virtual bool SetRecordFile(const char* path) = 0;
    // Records the encoded stream, also while not connected and across reconnections. The
    // file is readable up to its last second at any moment (no trailer needed). False at once
    // for a path that exists and is not a regular file (a FIFO, a device).
    virtual bool EnableRecord(bool enable) = 0;
    // Stops everything, waits for every engine thread and frees the engine. Not from inside
    // a callback. The program itself never destroys the engine; tools and tests do.
    virtual void Release() = 0;

protected:
    ~IRtmpPublishManager() = default;
};

class IRtmpPublishManagerNotify {
public:
    // json: one event text (above); valid during the call only.
    virtual bool OnEngineEvent(const char* json) = 0;
    // code: 0 (unused); status: one status string (above); valid during the call only.
    virtual bool OnStatus(int32_t code, const char* status) = 0;
    // Peak microphone level after volume and gain, 0..100, about ten times a second while
    // audio is captured.
    virtual bool OnAudioLevel(int32_t level) = 0;
    // Bits per second sent over the last second, once a second while connected.
    virtual bool OnSendRate(int32_t bitsPerSecond) = 0;
    // Total video frames dropped under congestion since Start, each time it grows.
    virtual bool OnDroppedFrames(int32_t total) = 0;

    // Last slot, after the callbacks; the engine never deletes its notify object.
    virtual ~IRtmpPublishManagerNotify() = default;
};

// Returns the engine (null on failure). notify may be null (no callbacks) and must outlive
// the engine.
extern "C" IRtmpPublishManager* CreateRtmpPublishManager(IRtmpPublishManagerNotify* notify);

// dlsym name and type of the factory, for the program and the tools that load the library.
inline constexpr const char* kCreateRtmpPublishManagerSymbol = "CreateRtmpPublishManager";
using CreateRtmpPublishManagerFn = IRtmpPublishManager* (*)(IRtmpPublishManagerNotify*);
