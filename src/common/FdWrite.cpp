/*
 * Repeats write() from a running offset until the buffer is drained.
 */
#include "common/FdWrite.h"

#include <unistd.h>

#include <cerrno>

bool WriteAllToFd(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            // Interrupted before any byte moved, so done still holds.
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}
