#pragma once

#include <cstddef>
#include <string>

// Whole small files read and written at once (profiles, batch lists). Stateless; safe on any
// thread.

enum class WholeFileResult {
    Ok,
    CannotOpen,  // missing, no permission, or a read error
    NotAFile,    // a folder, a device, a pipe: nothing a program should read to its end
    TooLarge,    // larger than the bound given
};

// Reads a regular file of at most maxBytes into bytes. Nothing is allocated beyond the bound,
// whatever the file claims or grows to meanwhile; a pipe or device is never opened for
// reading, so a name like /dev/zero cannot make the call hang or fill memory. error receives
// the system's text when there is one.
WholeFileResult ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string& bytes,
                              std::string& error);

// Replaces path by a file holding bytes: written under a temporary name in the same folder,
// flushed, then renamed over it, so a failure (a full disk) leaves any earlier file whole.
// False with the system's text in error.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string& error);
