#pragma once

#include <cstddef>
#include <string>

// Small file-system services with plain results; none of them throws.

// True when the path names an existing regular file (following links).
bool IsExistingFile(const std::string& path);
// True when the path names an existing regular file (following links) that belongs to the user
// running the program.
bool IsOwnRegularFile(const std::string& path);
// True when the path names an existing directory.
bool IsExistingDirectory(const std::string& path);
// True when anything (file, directory, other) exists under the path.
bool PathExists(const std::string& path);
// Creates one directory with the given mode; true when it exists as a directory afterwards.
bool MakeDirectory(const std::string& path, unsigned mode = 0777);

// Creates the directory and every missing parent; true when it exists as a directory.
bool MakeDirectories(const std::string& path, unsigned mode = 0777);

// Reads the whole file into `bytes`. False (and `bytes` empty) when it cannot be read, is no
// regular file (a named pipe is refused without waiting) or is larger than maxBytes.
bool ReadFileBounded(const std::string& path, std::size_t maxBytes, std::string& bytes);

// Renames what is under the path (not a directory) to path + suffix, replacing an earlier one
// set aside there, so that a file that cannot be read can be written afresh and is still
// there to look at. True when nothing is left under the path.
bool SetFileAside(const std::string& path, const std::string& suffix);

// Replaces the file with `bytes` so that a crash or a full disk leaves either the old or the
// new content: writes a temporary file beside it, flushes it to disk and renames it over the
// old one. A new file gets `newFileMode` (less the umask); an existing one keeps its mode.
// Temporary files that killed processes left in the folder are removed afterwards.
bool WriteFileAtomically(const std::string& path, const std::string& bytes,
                         unsigned newFileMode = 0666);
// As WriteFileAtomically, for files that hold secrets: the file is the user's alone (0600)
// after every write, whatever mode it had before.
bool WriteOwnerOnlyFileAtomically(const std::string& path, const std::string& bytes);
// Creates the directory with mode 0700, or tightens an existing one of ours to 0700; true
// when it is a directory of ours that only we can enter.
bool MakeOwnerOnlyDirectory(const std::string& path);

// Creates the file with `bytes` only when nothing exists under the path yet, all at once (a
// reader never sees it half written). False when it exists or cannot be written.
bool CreateFileExclusively(const std::string& path, const std::string& bytes, unsigned mode);
