#include "storage/LocalFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "storage/LocalPath.h"

namespace {

constexpr const char* kInUseText = "The file is in use by another download or program";

std::string SystemText(int error) {
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer);  // the GNU form returns the text
}

// Files opened shared with nobody by this process, by identity. flock already keeps two opens
// apart, but not on every file system (NFS turns it into a per-process lock); this table
// keeps two downloads of one process apart everywhere.
struct CExclusiveTable {
    std::mutex lock;  // guards files
    std::set<std::pair<dev_t, ino_t>> files;
};
CExclusiveTable& ExclusiveTable() {
    static CExclusiveTable table;
    return table;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

CLocalFile::~CLocalFile() {
    Close();
}

bool CLocalFile::Open(const std::string& rawPath, unsigned mode, std::string& error) {
    Close();
    std::string path = rawPath;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    m_strPath = path;
    m_nReadPos = 0;
    if (mode & modeCreate)
        CreateFolderPath(path);

    // Never O_TRUNC: the transfer decides whether an existing copy is resumed or emptied.
    // Never through a symbolic link in the last place: one there is an alias of another
    // object's file, and writing through it would overwrite that object.
    int flags = O_CLOEXEC | O_APPEND | O_NOFOLLOW | ((mode & modeReadWrite) ? O_RDWR : O_WRONLY) |
                ((mode & modeCreate) ? O_CREAT : 0);
    bool exclusive = (mode & shareExclusive) != 0;
    for (int attempt = 0;; ++attempt) {
        int fd = ::open(path.c_str(), flags, 0666);
        if (fd < 0) {
            error = SystemText(errno);
            return false;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0) {
            error = SystemText(errno);
            ::close(fd);
            return false;
        }
        if (!S_ISREG(opened.st_mode)) {
            ::close(fd);
            error = "Not a regular file";
            return false;
        }
        if (!exclusive) {
            m_fd = fd;
            return true;
        }

        auto key = std::make_pair(opened.st_dev, opened.st_ino);
        {
            std::lock_guard guard(ExclusiveTable().lock);
            if (!ExclusiveTable().files.insert(key).second) {
                ::close(fd);
                error = kInUseText;
                return false;
            }
        }
        auto release = [&] {
            ::close(fd);
            std::lock_guard guard(ExclusiveTable().lock);
            ExclusiveTable().files.erase(key);
        };
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int e = errno;
            // File systems without flock still get the in-process exclusion above.
            if (e != ENOLCK && e != EINVAL && e != ENOTSUP) {
                release();
                error = e == EWOULDBLOCK ? kInUseText : SystemText(e);
                return false;
            }
        }
        // The holder we waited for may have deleted (or replaced) the file between our open
        // and our lock: a lock on a name that no longer leads to it would protect nothing.
        struct stat now {};
        if (::stat(path.c_str(), &now) != 0 || !SameFile(now, opened)) {
            release();
            if (attempt < 8)
                continue;
            error = kInUseText;
            return false;
        }
        m_fd = fd;
        m_dev = opened.st_dev;
        m_ino = opened.st_ino;
        m_bExclusive = true;
        return true;
    }
}

void CLocalFile::ThrowError(int error) {
    throw CFileError(SystemText(error));
}

void CLocalFile::Write(const char* data, std::size_t count) {
    if (m_fd < 0)
        ThrowError(EBADF);
    while (count > 0) {
        ssize_t n = ::write(m_fd, data, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowError(errno);
        }
        data += n;
        count -= static_cast<std::size_t>(n);
    }
}

std::size_t CLocalFile::Read(char* buffer, std::size_t count) {
    if (m_fd < 0)
        ThrowError(EBADF);
    for (;;) {
        ssize_t n = ::pread(m_fd, buffer, count, static_cast<off_t>(m_nReadPos));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowError(errno);
        }
        m_nReadPos += static_cast<std::uint64_t>(n);
        return static_cast<std::size_t>(n);
    }
}

std::uint64_t CLocalFile::GetLength() {
    struct stat st {};
    if (m_fd < 0)
        ThrowError(EBADF);
    if (::fstat(m_fd, &st) != 0)
        ThrowError(errno);
    return static_cast<std::uint64_t>(st.st_size);
}

void CLocalFile::SetLength(std::uint64_t length) {
    if (m_fd < 0)
        ThrowError(EBADF);
    while (::ftruncate(m_fd, static_cast<off_t>(length)) != 0)
        if (errno != EINTR)
            ThrowError(errno);
}

void CLocalFile::SeekRead(std::uint64_t offset) {
    m_nReadPos = offset;
}

void CLocalFile::CloseWithTime(FileTime t, bool keepEmpty) {
    if (m_fd < 0)
        return;
    struct stat st {};
    if (!keepEmpty && ::fstat(m_fd, &st) == 0 && st.st_size == 0) {
        // Deleted while still held, so no later opener can have its fresh file removed; and
        // only when the name still leads to this file.
        struct stat now {};
        if (::stat(m_strPath.c_str(), &now) == 0 && SameFile(now, st))
            ::unlink(m_strPath.c_str());
        Close();
        return;
    }
    std::string path = m_strPath;
    Close();
    if (t != 0)
        SetLocalFileTime(path, t);
}

void CLocalFile::Close() {
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    if (m_bExclusive) {
        std::lock_guard guard(ExclusiveTable().lock);
        ExclusiveTable().files.erase(std::make_pair(m_dev, m_ino));
        m_bExclusive = false;
    }
}
