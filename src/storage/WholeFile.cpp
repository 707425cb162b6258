/*
 * Reads a regular file into a string under a size bound, and replaces a file by way of a temporary
 * one in the same folder. The reader checks the type and size of the descriptor it has opened,
 * then the size of each block, and gives back either the full content or an empty string. The
 * writer creates, writes, flushes, closes and renames in that order; a failure after the creation
 * removes the temporary file again.
 */
#include "storage/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "common/FdWrite.h"
#include "platform/RegularFile.h"

namespace {

// "list.txt" gives ".", "/list.txt" gives "/" and "/a/list.txt" gives "/a". The temporary file
// must be in the target's folder, because rename cannot cross file systems.
std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

WholeFileResult ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string& bytes,
                              std::string& error) {
    bytes.clear();
    error.clear();
    // A FIFO's open would wait for a writer. A symbolic link is followed: a profile or batch
    // file named on purpose may be one.
    RegularFileOpen how;
    int fd = OpenRegularFile(AT_FDCWD, path, O_RDONLY, 0, &how, true);
    if (fd < 0) {
        if (how == RegularFileOpen::NotAFile) {
            error = kNotARegularFileText;
            return WholeFileResult::NotAFile;
        }
        error = std::strerror(errno);
        return WholeFileResult::CannotOpen;
    }
    // Asks the descriptor and not the path, so the answer is about the file that will be read even
    // if the name changes hands meanwhile.
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return WholeFileResult::NotAFile;
    }
    // Must come before the reserve below, which allocates what the file claims to hold.
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        close(fd);
        return WholeFileResult::TooLarge;
    }
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    WholeFileResult result = WholeFileResult::Ok;
    // In blocks, each checked against the bound: the file may grow while it is read.
    char block[65536];
    for (;;) {
        ssize_t n = read(fd, block, sizeof block);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = std::strerror(errno);
            result = WholeFileResult::CannotOpen;
            break;
        }
        if (n == 0)
            break;
        // The subtraction cannot wrap, since bytes never grows past maxBytes. With a bound of 100
        // and 90 bytes held, a block of 10 is appended and one of 11 ends in TooLarge.
        if (static_cast<std::size_t>(n) > maxBytes - bytes.size()) {
            result = WholeFileResult::TooLarge;
            break;
        }
        bytes.append(block, static_cast<std::size_t>(n));
    }
    close(fd);
    if (result != WholeFileResult::Ok)
        bytes.clear();
    return result;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string& error) {
    error.clear();
    // A name of this process that no other file has (O_EXCL), made with the usual mode.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    // Only a name already taken is worth another try, with the next counter value; any other error
    // would come back each time.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = FolderOf(path) + "/.sitegarner-" + std::to_string(getpid()) + "-" +
               std::to_string(counter.fetch_add(1));
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // Flushed before the rename, or a crash could leave the final name on incomplete data. The
    // error text is taken at once because close and unlink may change errno.
    bool ok = WriteAllToFd(fd, bytes) && fsync(fd) == 0;
    if (!ok)
        error = std::strerror(errno);
    // A close can report a late write error, so it counts as a failure too, but it does not
    // replace an earlier error's text.
    if (close(fd) != 0 && ok) {
        ok = false;
        error = std::strerror(errno);
    }
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = std::strerror(errno);
    }
    if (!ok)
        unlink(temp.c_str());
    return ok;
}
