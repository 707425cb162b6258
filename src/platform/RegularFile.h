#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <string>

// Files that other hands can reach (what lies in the save folder and the response cache,
// profiles, batch files, the settings and their key, logs) may be replaced by a FIFO, a device
// or a socket at any time: opening a FIFO waits for its other end, reading a device may never
// end. OpenRegularFile never waits: it opens without blocking, checks that a regular file is
// what it opened, and hands the descriptor back in blocking mode. Safe on any thread.

enum class RegularFileOpen {
    Ok,
    CannotOpen,  // missing, no permission, a symbolic link not followed, a folder to write:
                 // errno says why
    NotAFile,    // a FIFO, a device, a socket or a folder is there; nothing was read or written
};

// Opens path (relative to the folder descriptor dirFd; AT_FDCWD for the current folder) with
// flags, to which O_CLOEXEC and O_NOCTTY are added, and O_NOFOLLOW unless followLink is set (a
// symbolic link in the last place is then refused, as not a file). mode is used with O_CREAT.
// The descriptor, or -1 with the reason in result (when given); info (when given) receives
// what fstat tells of the file opened. With leaveNonBlocking the non-blocking flag stays
// set, which saves a call: on Linux reads and writes of a regular file wait all the same.
int OpenRegularFile(int dirFd, const std::string& path, int flags, mode_t mode = 0666,
                    RegularFileOpen* result = nullptr, bool followLink = false,
                    struct stat* info = nullptr, bool leaveNonBlocking = false);

// A stream over OpenRegularFile for writing a file anew ("wb": created or emptied) or adding
// to it ("ab"); symbolic links are followed. Null with errno set (EINVAL when what is there is
// no regular file).
std::FILE* OpenRegularFileStream(const std::string& path, const char* mode);

// The text for RegularFileOpen::NotAFile in messages.
inline constexpr const char* kNotARegularFileText = "Not a regular file";
