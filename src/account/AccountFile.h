#pragma once

#include <string>

// Account files: one INI file per account in the folder usr/ of the files folder. The account
// name is outside input, so every reader and writer goes through the one mapping below, which
// keeps the name inside usr/.

// FilesDir() + "/usr/", trailing separator included.
std::string GetUserDir();
// The file name of an account: every byte outside [A-Za-z0-9._-], and a leading ".", is
// written as "%XX" (upper-case hex), so "a/b" gives "a%2Fb" and ".." gives "%2E.". A name
// whose encoded form passes 255 bytes becomes its first 200 or so encoded bytes, "~" and the
// 32 hexadecimal digits of its MD5 digest.
std::string AccountFileName(const std::string& account);
// GetUserDir() + AccountFileName(account); "" for an empty name, which has no file.
std::string AccountFilePath(const std::string& account);
// Creates usr/ when missing (failure ignored), then TheVideoParam().SaveToIni on the file.
// An empty name writes nothing and leaves the records without an account file.
void SaveRoomCache(const std::string& account);
// Deletes the account's file when it exists and is a file.
void DeleteRoomCache(const std::string& account);
