#include "storage/LocalFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "common/StrUtil.h"
#include "platform/RegularFile.h"
#include "storage/FolderWalk.h"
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

// flock, where the file system has it; the in-process table keeps downloads apart anyway.
int LockExclusive(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return 0;
    int e = errno;
    return e == ENOLCK || e == EINVAL || e == ENOTSUP ? 0 : e;
}

// A name for a new version beside name: hidden, of this process alone, and never the local
// name of an object (those hold no "|").
std::string NewVersionName(const std::string& name) {
    static std::atomic<unsigned> counter{0};
    std::string prefix = StrFormat(".sg%ld-%u|", static_cast<long>(::getpid()), counter++);
    std::string out = prefix + name;
    if (out.size() > NAME_MAX)
        out.resize(NAME_MAX);
    return out;
}

}  // namespace

CLocalFile::~CLocalFile() {
    Close();
}

bool CLocalFile::Open(const std::string& path, unsigned mode, std::string& error) {
    return Open(path, mode, error, std::string());
}

bool CLocalFile::Open(const std::string& rawPath, unsigned mode, std::string& error,
                      const std::string& root) {
    Close();
    std::string path = rawPath;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    m_strPath = path;
    m_nReadPos = 0;
    m_bWritten = false;
    m_bOpenedLengthKnown = false;

    CFolderHandle folder;
    if (!OpenParentFolder(root, path, (mode & modeCreate) != 0, folder, m_strName, error))
        return false;

    // Never O_TRUNC: the transfer decides whether an existing copy is resumed or emptied.
    // Never through a symbolic link in the last place: one there is an alias of another
    // object's file, and writing through it would overwrite that object.
    int flags = O_CLOEXEC | O_APPEND | O_NOFOLLOW | ((mode & modeReadWrite) ? O_RDWR : O_WRONLY) |
                ((mode & modeCreate) ? O_CREAT : 0);
    bool exclusive = (mode & shareExclusive) != 0;
    for (int attempt = 0;; ++attempt) {
        // Something put in the copy's place that is no file (a FIFO) must not hold the
        // download, nor the finishing step, in open().
        RegularFileOpen how;
        struct stat opened {};
        int fd = OpenRegularFile(folder.Get(), m_strName, flags, 0666, &how, false, &opened, true);
        if (fd < 0) {
            const int e = errno;
            // A kept folder deleted meanwhile takes no new file: made again by its path. Out
            // of descriptors, the kept folders make room.
            if (((e == ENOENT && (mode & modeCreate)) || e == EMFILE || e == ENFILE) &&
                folder.IsKept() && attempt < 8) {
                DropKeptFolders();
                if (!OpenParentFolder(root, path, true, folder, m_strName, error))
                    return false;
                continue;
            }
            // O_NOFOLLOW refuses a link with ELOOP; only a link is removed, found in the very
            // folder the file goes to.
            struct stat there {};
            if ((mode & modeReplaceLink) && e == ELOOP && attempt < 8 &&
                ::fstatat(folder.Get(), m_strName.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(there.st_mode) && ::unlinkat(folder.Get(), m_strName.c_str(), 0) == 0)
                continue;
            error = how == RegularFileOpen::NotAFile ? kNotARegularFileText : SystemText(e);
            return false;
        }
        m_nOpenedLength = static_cast<std::uint64_t>(opened.st_size);
        m_bOpenedLengthKnown = true;
        m_nLength = m_nOpenedLength;
        m_bLengthKnown = true;
        if (!exclusive) {
            m_fd = fd;
            m_dir = std::move(folder);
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
        if (int e = LockExclusive(fd)) {
            release();
            error = e == EWOULDBLOCK ? kInUseText : SystemText(e);
            return false;
        }
        // The holder we waited for may have deleted (or replaced) the file between our open
        // and our lock: a lock on a name that no longer leads to it would protect nothing.
        struct stat now {};
        if (::fstatat(folder.Get(), m_strName.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
            !SameFile(now, opened)) {
            release();
            if (attempt < 8)
                continue;
            error = kInUseText;
            return false;
        }
        m_fd = fd;
        m_dir = std::move(folder);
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
    m_bWritten = true;
    m_bOpenedLengthKnown = false;
    while (count > 0) {
        ssize_t n = ::write(m_fd, data, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowError(errno);
        }
        data += n;
        count -= static_cast<std::size_t>(n);
        m_nLength += static_cast<std::uint64_t>(n);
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
    if (m_bOpenedLengthKnown)
        return m_nOpenedLength;
    if (::fstat(m_fd, &st) != 0)
        ThrowError(errno);
    return static_cast<std::uint64_t>(st.st_size);
}

bool CLocalFile::GetTime(FileTime& ft) const {
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return false;
    ft = FileTimeFromUnix(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
    return true;
}

void CLocalFile::SetLength(std::uint64_t length) {
    if (m_fd < 0)
        ThrowError(EBADF);
    m_bWritten = true;
    m_bOpenedLengthKnown = false;
    m_bLengthKnown = false;
    while (::ftruncate(m_fd, static_cast<off_t>(length)) != 0)
        if (errno != EINTR)
            ThrowError(errno);
    m_nLength = length;
    m_bLengthKnown = true;
}

void CLocalFile::SeekRead(std::uint64_t offset) {
    m_nReadPos = offset;
}

void CLocalFile::BeginNewVersion() {
    if (m_fd < 0)
        ThrowError(EBADF);
    if (IsWritingBeside())
        DiscardNewVersion();
    m_nReadPos = 0;
    if (GetLength() == 0) {
        // Written in place, and counted as written as if emptied; but not truncated: ext4 takes
        // a truncation to 0 for a file being replaced and writes it back when it is closed.
        m_bWritten = true;
        return;
    }
    // Beside the copy, so that moving it over the copy is one step of the file system.
    for (int attempt = 0;; ++attempt) {
        std::string name = NewVersionName(m_strName);
        int fd = ::openat(m_dir.Get(), name.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 8)
                continue;
            ThrowError(errno);
        }
        m_nCopyFd = m_fd;
        m_fd = fd;
        m_strNewName = name;
        m_bOpenedLengthKnown = false;
        m_nCopyLength = m_nLength;
        m_bCopyLengthKnown = m_bLengthKnown;
        m_nLength = 0;
        m_bLengthKnown = true;
        return;
    }
}

void CLocalFile::CommitNewVersion() {
    if (m_nCopyFd < 0)
        return;
    m_bOpenedLengthKnown = false;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        ThrowError(errno);
    if (::renameat(m_dir.Get(), m_strNewName.c_str(), m_dir.Get(), m_strName.c_str()) != 0)
        ThrowError(errno);
    m_strNewName.clear();
    // The lock moves to the file that now bears the name.
    if (m_bExclusive) {
        {
            std::lock_guard guard(ExclusiveTable().lock);
            ExclusiveTable().files.erase(std::make_pair(m_dev, m_ino));
            ExclusiveTable().files.insert(std::make_pair(st.st_dev, st.st_ino));
        }
        m_dev = st.st_dev;
        m_ino = st.st_ino;
        LockExclusive(m_fd);
    }
    ::close(m_nCopyFd);
    m_nCopyFd = -1;
    m_bWritten = true;
}

void CLocalFile::DiscardNewVersion() {
    m_bOpenedLengthKnown = false;
    if (m_nCopyFd >= 0) {
        ::unlinkat(m_dir.Get(), m_strNewName.c_str(), 0);
        m_strNewName.clear();
        ::close(m_fd);
        m_fd = m_nCopyFd;
        m_nCopyFd = -1;
        m_bWritten = false;
        m_nLength = m_nCopyLength;
        m_bLengthKnown = m_bCopyLengthKnown;
        return;
    }
    if (m_fd >= 0 && m_bWritten) {
        try {
            SetLength(0);
        } catch (const CFileError&) {
        }
    }
}

void CLocalFile::CloseWithTime(FileTime t, bool keepEmpty) {
    m_bClosedLengthKnown = false;
    if (m_fd < 0)
        return;
    if (IsWritingBeside())
        DiscardNewVersion();
    struct stat st {};
    if (!keepEmpty && ::fstat(m_fd, &st) == 0 && st.st_size == 0) {
        // Deleted while still held, so no later opener can have its fresh file removed; and
        // only when the name still leads to this file.
        struct stat now {};
        const bool deleted =
            ::fstatat(m_dir.Get(), m_strName.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(now, st) && ::unlinkat(m_dir.Get(), m_strName.c_str(), 0) == 0;
        Close();
        m_nClosedLength = 0;
        m_bClosedLengthKnown = deleted;
        return;
    }
    const std::uint64_t length = m_nLength;
    const bool lengthKnown = m_bLengthKnown;
    if (t != 0 && m_bWritten) {
        std::int64_t seconds;
        std::uint32_t ns;
        UnixFromFileTime(t, seconds, ns);
        timespec times[2];
        times[0].tv_sec = static_cast<time_t>(seconds);
        times[0].tv_nsec = static_cast<long>(ns);
        times[1] = times[0];
        ::futimens(m_fd, times);
    }
    Close();
    m_nClosedLength = length;
    m_bClosedLengthKnown = lengthKnown;
}

bool CLocalFile::GetClosedLength(std::uint64_t& length) const {
    if (!m_bClosedLengthKnown)
        return false;
    length = m_nClosedLength;
    return true;
}

void CLocalFile::ReleaseExclusive() {
    if (!m_bExclusive)
        return;
    std::lock_guard guard(ExclusiveTable().lock);
    ExclusiveTable().files.erase(std::make_pair(m_dev, m_ino));
    m_bExclusive = false;
}

void CLocalFile::Close() {
    m_bOpenedLengthKnown = false;
    m_bLengthKnown = false;
    m_bCopyLengthKnown = false;
    m_bClosedLengthKnown = false;
    if (m_fd < 0)
        return;
    if (m_nCopyFd >= 0) {
        ::unlinkat(m_dir.Get(), m_strNewName.c_str(), 0);
        m_strNewName.clear();
        ::close(m_fd);
        m_fd = m_nCopyFd;
        m_nCopyFd = -1;
    }
    ::close(m_fd);
    m_fd = -1;
    m_dir.Close();
    ReleaseExclusive();
}

bool ReadLocalFileHead(const std::string& path, const std::string& root, std::size_t count,
                       std::string& head, std::uint64_t& length) {
    CFolderHandle folder;
    std::string name, error;
    if (!OpenParentFolder(root, path, false, folder, name, error))
        return false;
    int fd = OpenRegularFile(folder.Get(), name, O_RDONLY);
    if (fd < 0)
        return false;
    struct stat info;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok) {
        length = static_cast<std::uint64_t>(info.st_size);
        head.resize(count);
        ssize_t n = read(fd, head.data(), count);
        ok = n >= 0;
        head.resize(ok ? static_cast<std::size_t>(n) : 0);
    }
    close(fd);
    return ok;
}
