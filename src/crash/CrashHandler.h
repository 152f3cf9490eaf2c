#pragma once

#include <string>

// The crash handler and the hand-off to the reporter program "ExceptionReporting" beside the
// program: on a fatal signal a minidump is written to the dump file in the files folder and the
// reporter is started with the dump, the program, its version, the crash information and the
// process id. DUMP.ini in the files folder tells the reporter the account and the broadcast
// state; this program never reads it.

// Installs the handler; called once, by the main window's constructor (UI thread). Without a
// readable program path nothing is installed and the program runs on.
void InstallCrashHandler();

// Writes "Resolution", "UserID", "ADUin" from the user settings and "DumpStatus" = "NoPub" into
// section [DUMP] of DUMP.ini (readable by the user only), and makes the crash information the
// reporter gets name the account now logged in. Called after every login (UI thread).
void WriteCrashContext();

// Writes "DumpStatus" = status ("OnPub" or "NoPub"). Called on the engine's status thread.
void SetDumpStatus(const std::string& status);

// The file DUMP.ini in the files folder.
std::string DumpIniPath();
