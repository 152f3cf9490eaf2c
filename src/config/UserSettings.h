#pragma once

#include "config/IDesktopMetrics.h"

#include <string>
#include <vector>

// The presenter's persistent choices, kept in user_config.xml in the files folder. One
// process-wide record (TheUserSettings) without a lock: the login worker sets the account
// fields while the main window is hidden, everything else runs on the UI thread.
//
// Field names are the XML element names. Texts are narrow bytes in the ANSI code page, stored
// byte for byte; a text read from the file keeps at most 259 bytes.
class UserSettings {
public:
    struct Rect {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
    };

    // Initial values; RECORDPATH = recordFolder (created), then BuildResolutionLists.
    UserSettings(const IDesktopMetrics& desktop, const std::string& recordFolder);

    std::string MIC;
    int MicIndex = 0; // not stored
    std::string CAM;
    int CamIndex = 0; // not stored
    std::string RECORDPATH;
    std::string OUTRESOLUTION = "640*360";
    std::string ROOMID;
    std::string USERPWD; // clear in memory, protected in the file
    std::string USERID;
    std::vector<std::string> FILELIST;
    std::vector<std::string> OutputResolutionList;
    std::vector<std::string> CaptureSizeList; // not stored
    std::string Uin;                          // not stored
    Rect CAPRECT;
    int VOLUME = 80;
    int TRANSPARENCE = 255;
    int VOLMAGNIFY = 20;
    int LOCKCAP = 0;
    int ANTINOISE = 0;
    int AUDIOMIX = 0;
    int RECORD = 0;
    int m_iSelectResolutionIndex = 3; // index into CaptureSizeList
    int m_lockMode = 0;               // 0, 1 or 2
    int WINCLOSEDBLACK = 0;           // black, not the last picture, once a shared window closed
    bool bRecording = false;          // not stored

    // Silent on every failure: a missing or malformed file leaves the record as it is.
    void LoadSettings(const std::string& path);
    // The same from the file's text.
    void LoadSettingsText(const std::string& xml);
    // Replaces the file atomically. A save that fails (a full disk, say) leaves the file as it
    // was, says so on standard error and gives false.
    bool SaveSettings(const std::string& path) const;
    // Drops every FILELIST entry that names nothing existing.
    void PruneFileList();
    void SetAccount(const std::string& account, const std::string& password,
                    const std::string& roomId);
    // Appends the built-in output resolutions and builds the capture size list.
    void BuildResolutionLists(const IDesktopMetrics& desktop);

    // Creates every missing directory along the path (the last part too, with or without a
    // trailing separator) and turns each "\" into "/". 0, or -1 when one cannot be created.
    static int MakeDirs(std::string& path);
};

// The process-wide record, created on first use (at the start of main, by CProgramObjects)
// with the display's desktop size and the files folder.
UserSettings& TheUserSettings();
// FilesDir() + "/user_config.xml".
std::string UserConfigPath();
