#pragma once

#include "account/AccountFile.h"
#include "account/LockedText.h"

#include <string>

// The room, audio and video parameters of the logged-in account, plus three per-account
// preferences and the account file they were last saved to. One process-wide record
// (TheVideoParam); it has no lock: the login worker writes it while no broadcast runs and the
// main window is hidden, everything else uses it on the UI thread.
//
// Texts are narrow bytes in the ANSI code page, stored as received. Field names are the keys
// of the account file. Reading a text from the file keeps at most 254 bytes.
class VideoParam {
public:
    VideoParam();

    std::string strScheduleSvr; // publish host override (never set by login)
    std::string strChatUrl;
    std::string PublishRoomInfo; // RTMP application name
    std::string StrKey;
    std::string PubWay;
    std::string stream;              // RTMP stream name
    std::string strmqPubUrlPub;      // first part of the publish host
    std::string strChatTabName;      // "聊天"
    std::string strDomain;           // second part of the publish host, starts with "."
    std::string LocalRecordFileName; // [UserConfig]
    int ADSampleRate = 44100;        // Hz
    int ADChannels = 2;
    int ADBitperSample = 16;
    int ADBitRate = 0; // bit/s
    int ADVolume = 0;
    int VDWidth = 640; // output size in pixels
    int VDHeight = 360;
    int MaxVDWidth = 1920;
    int MaxVDHeight = 1080;
    int VDFPS = 5; // D = desktop capture, F = media file, C = camera
    int VFFPS = 25;
    int VCFPS = 15;
    int VDBitRate = 480000; // bit/s
    int VFBitRate = 500000;
    int VCBitRate = 500000;
    int VDInterval = 30;
    int VDIntervalSencond = 3; // key-frame interval in seconds
    int BFrameCount = 0;
    bool bVBR = false;
    int Quality = 0;
    int FQuality = 0;
    int CQuality = 0;
    int VD_QMin = 30;
    int VF_QMin = 30;
    int VC_QMin = 30;
    int Untip = 0;           // [UserConfig]
    int ShowLocalRecord = 0; // [UserConfig]

    // [VideoParam] of an account file. LoadFromIni: false, record unchanged, when the path is
    // not an existing file. SaveToIni remembers the path as the account file; always true.
    bool LoadFromIni(const std::string& path);
    bool SaveToIni(const std::string& path);
    // "1280*720" sets MaxVDWidth 1280 and MaxVDHeight 720; without "*" both get the number.
    void SetMaxOutResolution(const std::string& text);
    // Stores the text with one "." in front unless it already begins with ".".
    void SetDomain(const std::string& text);
    // [VideoParam] bVBR is exactly "True" or "true".
    static bool ReadVbrFlag(const std::string& path);

    // The account file that SaveToIni last wrote, or that a login whose reply could not be
    // stored named (UseAccountFile); "" until the first one.
    // Any thread: a login worker names it while the window reads it.
    std::string AccountFile() const { return m_accountFile.Get(); }
    // The login's account file from now on, without writing it: the [UserConfig] readers and
    // writers then work on the account that logged in, not on the one before.
    void UseAccountFile(const std::string& path) { m_accountFile.Set(path); }

    // [UserConfig] of the account file. Readers take the path they are given and change
    // nothing when it is not an existing file; writers write to AccountFile() and only
    // change memory while it is unset.
    bool LoadUntip(const std::string& path);
    bool LoadRecordSettings(const std::string& path);
    bool SaveRecordSettings();
    int LoadShowLocalRecord(const std::string& path);
    bool SetShowLocalRecord(int value);
    // The recording folder of an account without one of its own: the files folder's
    // "video/", trailing separator included.
    static std::string DefaultRecordFolder();
    // The guidance dialog's "do not show again": SetUntip(1).
    bool SetUntip(int value);

private:
    void WriteUserConfigInt(const char* key, int value) const;

    LockedText m_accountFile;
};

// The process-wide record, created with the initial values on first use (at the start of
// main, by CProgramObjects).
VideoParam& TheVideoParam();
