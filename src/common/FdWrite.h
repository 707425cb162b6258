#pragma once

#include <cstddef>
#include <string_view>

// Writes every byte to the open file descriptor, going on after short writes and
// interruptions. False on a write error (errno tells which).
bool WriteAllToFd(int fd, const char* data, std::size_t size);
inline bool WriteAllToFd(int fd, std::string_view bytes) {
    return WriteAllToFd(fd, bytes.data(), bytes.size());
}
