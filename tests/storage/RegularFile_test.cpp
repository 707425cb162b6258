// Opening files that other hands can reach: never waiting, only regular files.
#include "platform/RegularFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/TempDir.h"

namespace {

// CannotOpen stands for an entry that could not be opened as asked, and NotAFile for one that is
// there but of the wrong type. A FIFO opened for writing without a reader shows the difference: a
// non-blocking open fails with ENXIO, yet the answer has to be NotAFile, as for the other FIFO
// rows. A folder opened for writing stays CannotOpen.
TEST(OpenRegularFile, OpensOnlyRegularFilesAndNeverWaits) {
    CTempDir dir;
    WriteFileBytes(dir / "file", "bytes");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
    // The links hold absolute targets, so they resolve the same from any current folder.
    ASSERT_EQ(::symlink((dir / "file").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "fifo").c_str(), (dir / "fifo-link").c_str()), 0);
    struct Case {
        const char* name;
        std::string path;
        int flags;
        bool followLink;
        RegularFileOpen expected;
    };
    const Case cases[] = {
        {"a file", dir / "file", O_RDONLY, false, RegularFileOpen::Ok},
        {"a file to append to", dir / "file", O_WRONLY | O_APPEND, false, RegularFileOpen::Ok},
        {"a new file", dir / "new", O_WRONLY | O_CREAT, false, RegularFileOpen::Ok},
        {"a FIFO to read", dir / "fifo", O_RDONLY, false, RegularFileOpen::NotAFile},
        {"a FIFO to write, no reader", dir / "fifo", O_WRONLY | O_APPEND | O_CREAT, false,
         RegularFileOpen::NotAFile},
        {"a FIFO to read and write", dir / "fifo", O_RDWR, false, RegularFileOpen::NotAFile},
        {"a folder", dir / "folder", O_RDONLY, false, RegularFileOpen::NotAFile},
        {"a folder to write", dir / "folder", O_WRONLY, false, RegularFileOpen::CannotOpen},
        {"a device", "/dev/zero", O_RDONLY, true, RegularFileOpen::NotAFile},
        {"a link, not followed", dir / "link", O_RDONLY, false, RegularFileOpen::CannotOpen},
        {"a link, followed", dir / "link", O_RDONLY, true, RegularFileOpen::Ok},
        {"a link to a FIFO, followed", dir / "fifo-link", O_RDONLY, true,
         RegularFileOpen::NotAFile},
        {"nothing there", dir / "missing", O_RDONLY, true, RegularFileOpen::CannotOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as Ok so that the failing rows prove the function sets it.
        RegularFileOpen how = RegularFileOpen::Ok;
        // The paths are absolute, so the folder descriptor plays no part here.
        int fd = OpenRegularFile(AT_FDCWD, c.path, c.flags, 0600, &how, c.followLink);
        EXPECT_EQ(how, c.expected);
        EXPECT_EQ(fd >= 0, c.expected == RegularFileOpen::Ok);
        if (fd >= 0) {
            // Handed back blocking and closed on exec.
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            // Without this flag the descriptor would leak into programs that the process starts.
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            ::close(fd);
        }
    }
    // Two rows opened this file or its like for writing, and neither may truncate it.
    EXPECT_EQ(ReadFileBytes(dir / "file"), "bytes") << "opening changes nothing";
}

// The name is looked up in the folder behind the descriptor, not in the current folder. This keeps
// pointing to the same folder even if its path is renamed meanwhile.
TEST(OpenRegularFile, OpensRelativeToAFolder) {
    CTempDir dir;
    WriteFileBytes(dir / "file", "x");
    int folder = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Stops here on failure, because a negative descriptor would make the next call meaningless.
    ASSERT_GE(folder, 0);
    int fd = OpenRegularFile(folder, "file", O_RDONLY);
    EXPECT_GE(fd, 0);
    char c = 0;
    EXPECT_EQ(::read(fd, &c, 1), 1);
    EXPECT_EQ(c, 'x');
    ::close(fd);
    ::close(folder);
}

}  // namespace
