#include "platform/RegularFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int OpenRegularFile(int dirFd, const std::string& path, int flags, mode_t mode,
                    RegularFileOpen* result, bool followLink, struct stat* opened,
                    bool leaveNonBlocking) {
    auto fail = [&](RegularFileOpen why) {
        if (result)
            *result = why;
        return -1;
    };
    const int wanted = flags | O_CLOEXEC | O_NOCTTY | (followLink ? 0 : O_NOFOLLOW);
    int fd = ::openat(dirFd, path.c_str(), wanted | O_NONBLOCK, mode);
    if (fd < 0) {
        int error = errno;
        // A FIFO opened for writing without a reader refuses (ENXIO). A folder to write
        // (EISDIR) and a symbolic link under O_NOFOLLOW (ELOOP) keep the system's text.
        struct stat info {};
        if (error == ENXIO &&
            ::fstatat(dirFd, path.c_str(), &info, followLink ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISREG(info.st_mode)) {
            errno = error;
            return fail(RegularFileOpen::NotAFile);
        }
        errno = error;
        return fail(RegularFileOpen::CannotOpen);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        int error = errno;
        ::close(fd);
        errno = error;
        return fail(RegularFileOpen::CannotOpen);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return fail(RegularFileOpen::NotAFile);
    }
    // Reads and writes of a regular file wait as they always do. F_SETFL changes the status
    // flags alone (append, non-blocking), so the flags opened with say what they are.
    if (!leaveNonBlocking && ::fcntl(fd, F_SETFL, wanted & ~O_NONBLOCK) != 0) {
        int error = errno;
        ::close(fd);
        errno = error;
        return fail(RegularFileOpen::CannotOpen);
    }
    if (result)
        *result = RegularFileOpen::Ok;
    if (opened)
        *opened = info;
    return fd;
}

std::FILE* OpenRegularFileStream(const std::string& path, const char* mode) {
    const bool append = mode[0] == 'a';
    int fd = OpenRegularFile(AT_FDCWD, path, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC),
                             0666, nullptr, true);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, mode);
    if (!file) {
        int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}
