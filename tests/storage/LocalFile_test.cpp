/*
 * Runs CLocalFile against real files in a temporary folder and confirms the results through
 * separate reads of the disk. The usual path is Open with kTransferMode, perhaps BeginNewVersion,
 * then writes, a commit or discard, and CloseWithTime, which stamps the file or deletes an empty
 * one. Other tests cover the exclusive lock, the refusal of symbolic links below a save folder,
 * and the folders kept open between files. Resource limits, a signal handler and the folder walk
 * switch are shared by the whole process, so the tests that change them put them back.
 */
#include "storage/LocalFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "storage/FolderWalk.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// modeNoTruncate lets the bytes of an existing copy survive the open, so a test that wants a fresh
// file calls SetLength(0) itself. shareExclusive makes a second open of the same file fail while
// this one lasts.
constexpr unsigned kTransferMode = CLocalFile::modeCreate | CLocalFile::modeNoTruncate |
                                   CLocalFile::modeReadWrite | CLocalFile::shareExclusive;

// GoogleTest builds a new fixture object for each test, so each gets its own m_dir and no file
// carries over from one test to another.
class LocalFileTest : public ::testing::Test {
protected:
    // Starts at the current read position, not at the start of the file, and stops when Read
    // returns 0. Callers that want the whole content after reading must call SeekRead(0) first.
    std::string ReadAll(CLocalFile& file) {
        std::string all;
        char buffer[7];  // small, so reads continue from where the last one ended
        for (std::size_t n; (n = file.Read(buffer, sizeof buffer)) > 0;)
            all.append(buffer, n);
        return all;
    }
    // A failed ASSERT_TRUE returns from this helper alone. The calling test goes on with a file
    // that is not open, so later failures in it may only follow from this one.
    void OpenOrFail(CLocalFile& file, const std::string& path, unsigned mode = kTransferMode) {
        std::string error;
        ASSERT_TRUE(file.Open(path, mode, error)) << error;
    }

    CTempDir m_dir;
};

TEST_F(LocalFileTest, OpenCreatesTheMissingFolders) {
    CLocalFile file;
    OpenOrFail(file, m_dir / "h/a/b/page.bin");
    EXPECT_TRUE(file.IsOpen());
    EXPECT_TRUE(fs::is_regular_file(m_dir / "h/a/b/page.bin"));
}

TEST_F(LocalFileTest, OpenFailureGivesTheSystemText) {
    WriteFileBytes(m_dir / "plain", "x");
    fs::create_directory(m_dir / "folder");
    fs::create_symlink("plain", m_dir / "alias");
    struct Case {
        const char* name;
        std::string path;
        unsigned mode;
        std::string error;
    };
    // The expected texts come from strerror, so the rows hold whatever wording or language the
    // system uses. Each is copied into a std::string at once, because strerror may reuse its
    // buffer on the next call.
    const std::vector<Case> cases = {
        {"missing without create", m_dir / "missing.bin", CLocalFile::modeReadWrite,
         std::strerror(ENOENT)},
        {"below a file", m_dir / "plain/sub/x.bin", kTransferMode, std::strerror(ENOTDIR)},
        {"a folder", m_dir / "folder", kTransferMode, std::strerror(EISDIR)},
        {"name too long", m_dir / std::string(300, 'n'), kTransferMode,
         std::strerror(ENAMETOOLONG)},
        // Writing through it would change the file it leads to.
        {"a symbolic link", m_dir / "alias", kTransferMode, std::strerror(ELOOP)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLocalFile file;
        std::string error;
        EXPECT_FALSE(file.Open(c.path, c.mode, error));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(file.IsOpen());
    }
    // Two rows go by way of "plain", one as if it were a folder and one through its alias, and
    // neither may change it.
    EXPECT_EQ(ReadFileBytes(m_dir / "plain"), "x");
}

TEST_F(LocalFileTest, OpenKeepsContentAndWritesGoToTheEnd) {
    WriteFileBytes(m_dir / "f.bin", "abc");
    CLocalFile file;
    OpenOrFail(file, m_dir / "f.bin");
    EXPECT_EQ(file.GetLength(), 3u);
    char two[2];
    ASSERT_EQ(file.Read(two, 2), 2u);  // reading moves no write position
    file.Write("de", 2);
    file.SeekRead(0);
    EXPECT_EQ(ReadAll(file), "abcde");
    // Reading and writing keep separate positions. With the read position at 2, "f" still lands
    // after "abcde", and the next read starts at "c" and gives "cdef".
    file.SeekRead(2);
    file.Write("f", 1);
    EXPECT_EQ(ReadAll(file), "cdef");
    EXPECT_EQ(file.GetLength(), 6u);
    file.Close();
    EXPECT_EQ(ReadFileBytes(m_dir / "f.bin"), "abcdef");
}

TEST_F(LocalFileTest, SetLengthZeroStartsAFreshCopy) {
    WriteFileBytes(m_dir / "f.bin", "an older and longer version");
    CLocalFile file;
    OpenOrFail(file, m_dir / "f.bin");
    // Open kept the old bytes, and writes go to the end. Without this call "new" would follow the
    // older text instead of replacing it.
    file.SetLength(0);
    file.Write("new", 3);
    file.Close();
    EXPECT_EQ(ReadFileBytes(m_dir / "f.bin"), "new");
}

TEST_F(LocalFileTest, PagesAreWrittenByteForByte) {
    // Holds the bytes that a text mode could change: CR LF, a lone LF, a lone CR, 0x1A and a NUL.
    // The explicit length carries the string past the NUL, and the literal is split so that the
    // 'e' is not taken into the hex escape.
    const std::string page(
        "<p>a\r\nb\nc\rd\x1a"
        "e\0f</p>",
        18);
    CLocalHtmlFile file;
    OpenOrFail(file, m_dir / "page.html");
    file.Write(page.data(), page.size());
    EXPECT_EQ(file.GetLength(), page.size());
    EXPECT_EQ(ReadAll(file), page);
    file.Close();
    EXPECT_EQ(ReadFileBytes(m_dir / "page.html"), page);
}

TEST_F(LocalFileTest, OffsetsBeyondFourGigabytes) {
    // The offset does not fit in 32 bits: cut to 32 it would be 1 GiB + 7, so a narrowed length or
    // seek would give a wrong length or miss "tail".
    const std::uint64_t big = (std::uint64_t{5} << 30) + 7;  // sparse: takes no space
    CLocalFile file;
    OpenOrFail(file, m_dir / "big.bin");
    file.SetLength(big);
    file.Write("tail", 4);
    EXPECT_EQ(file.GetLength(), big + 4);
    file.SeekRead(big);
    EXPECT_EQ(ReadAll(file), "tail");
}

TEST_F(LocalFileTest, SecondOpenFailsUntilTheFirstCloses) {
    CLocalFile first;
    OpenOrFail(first, m_dir / "d/f.bin");
    // These are three spellings of one file, with a "." step and with a backslash as separator.
    // The lock has to be found whichever spelling the second opener uses.
    for (const std::string& path : {m_dir / "d/f.bin", m_dir / "d/./f.bin", m_dir / "d\\f.bin"}) {
        SCOPED_TRACE(path);
        CLocalFile second;
        std::string error;
        EXPECT_FALSE(second.Open(path, kTransferMode, error));
        EXPECT_EQ(error, "The file is in use by another download or program");
    }
    first.Close();
    CLocalFile third;
    OpenOrFail(third, m_dir / "d/f.bin");
}

TEST_F(LocalFileTest, AnotherProcessCannotLockItMeanwhile) {
    const std::string path = m_dir / "f.bin";
    // The child only opens and tries the lock another opener would take.
    auto childCanLock = [&path] {
        // A flock lock belongs to the open file description. A descriptor inherited through fork
        // would share the parent's lock, so the child opens the path anew to compete for it. _exit
        // ends the child without running the test program's exit handlers, and its own lock goes
        // with it.
        pid_t pid = fork();
        if (pid == 0) {
            int fd = open(path.c_str(), O_RDWR);
            _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    CLocalFile file;
    OpenOrFail(file, path);
    EXPECT_FALSE(childCanLock());
    file.Close();
    EXPECT_TRUE(childCanLock());
}

// Downloads racing for one path: one holder at a time, and every byte written reaches the
// file, while holders that close it empty keep deleting it.
TEST_F(LocalFileTest, RacingOpenersTakeTurns) {
    const std::string path = m_dir / "d/shared.bin";
    std::atomic<int> holders{0}, overlaps{0}, written{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                CLocalFile file;
                std::string error;
                // A failed open is the normal result while another thread holds the file. The turn
                // is simply lost, which is why the number of writes is counted and not worked out
                // from the loops.
                if (!file.Open(path, kTransferMode, error))
                    continue;
                // fetch_add returns the count before the addition, so anything but 0 means that
                // another thread held the file at the same moment.
                if (holders.fetch_add(1) != 0)
                    overlaps++;
                // Half the openers leave the file as they found it, which deletes it while it
                // is still empty.
                if ((t + i) % 2 == 0) {
                    file.Write("x", 1);
                    written++;
                }
                // The count goes down before the close. The close gives up the lock, and the next
                // holder could come in before a later decrement, which would count as a false
                // overlap.
                holders.fetch_sub(1);
                file.CloseWithTime(0);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(overlaps.load(), 0);
    // Without a single write the file would have been deleted and the comparison below would prove
    // nothing.
    ASSERT_GT(written.load(), 0);
    // Writes go to the end, so the file must hold one 'x' for each counted write. A byte written
    // to a file that another holder had already deleted from the path would be missing here.
    EXPECT_EQ(ReadFileBytes(path), std::string(static_cast<std::size_t>(written.load()), 'x'));
}

TEST_F(LocalFileTest, WithoutExclusiveSharingOpensTwice) {
    const unsigned shared = CLocalFile::modeCreate | CLocalFile::modeReadWrite;
    // Both objects stay open until the test ends, so the second open succeeds beside the first and
    // not after it.
    CLocalFile first, second;
    OpenOrFail(first, m_dir / "f.bin", shared);
    OpenOrFail(second, m_dir / "f.bin", shared);
}

TEST_F(LocalFileTest, EmptyFileIsDeletedOnClose) {
    WriteFileBytes(m_dir / "old.bin", "stale");
    struct Case {
        const char* name;
        std::string path;
        std::string bytes;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"nothing written", m_dir / "empty.bin", "", false},
        {"emptied copy", m_dir / "old.bin", "", false},
        {"bytes written", m_dir / "full.bin", "x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLocalFile file;
        OpenOrFail(file, c.path);
        // This empties "old.bin", whose bytes survived the open. The two rows without bytes still
        // call Write, with size 0, and that must not make the file count as filled.
        file.SetLength(0);
        file.Write(c.bytes.data(), c.bytes.size());
        file.CloseWithTime(0);
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(FileExists(c.path), c.kept);
    }
    // A plain close leaves an empty file alone.
    CLocalFile file;
    OpenOrFail(file, m_dir / "plain-close.bin");
    file.Close();
    EXPECT_TRUE(FileExists(m_dir / "plain-close.bin"));
}

TEST_F(LocalFileTest, CloseWithTimeStampsTheFile) {
    const std::int64_t seconds = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
    // A FileTime counts units of 100 ns, so a second is 10000000 of them. The Unix time is scaled
    // and then moved to the FileTime epoch. As it is a whole second, the nanoseconds read back
    // must be 0.
    const FileTime t = kFileTimeUnixEpoch + static_cast<FileTime>(seconds) * 10000000ULL;
    CLocalFile file;
    OpenOrFail(file, m_dir / "dated.bin");
    file.Write("x", 1);
    file.CloseWithTime(t);
    struct stat st {};
    ASSERT_EQ(stat((m_dir / "dated.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, seconds);
    EXPECT_EQ(st.st_mtim.tv_nsec, 0);
}

TEST_F(LocalFileTest, CloseWithZeroTimeKeepsTheFilesOwnTime) {
    CLocalFile file;
    OpenOrFail(file, m_dir / "f.bin");
    file.Write("x", 1);
    struct stat before {
    }, after{};
    // Taken after the write and before the close, so a difference in the second stat can only come
    // from CloseWithTime. The value 0 stands for no time given, not for a date.
    ASSERT_EQ(stat((m_dir / "f.bin").c_str(), &before), 0);
    file.CloseWithTime(0);
    ASSERT_EQ(stat((m_dir / "f.bin").c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// Holds the process's file size limit low while it lives, so writes meet a full "disk".
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t bytes) {
        // By default SIGXFSZ ends the process when a write passes the limit. With the signal
        // ignored, the write fails with EFBIG instead, which is the error under test.
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit low = m_old;
        low.rlim_cur = bytes;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can
        // raise the soft one again without privileges.
        setrlimit(RLIMIT_FSIZE, &low);
    }
    ~CFileSizeLimit() {
        // The limit goes back up before the old signal handler returns, so no write can meet the
        // low limit with the default action in force.
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    sighandler_t m_oldHandler;
};

TEST_F(LocalFileTest, FailedWritesAndReadsThrowTheSystemText) {
    CLocalFile file;
    OpenOrFail(file, m_dir / "f.bin");
    {
        CFileSizeLimit limit(10);
        const std::string bytes(20, 'x');
        try {
            // With a limit of 10, the system takes the first 10 of the 20 bytes as a short write
            // and refuses the rest. The error appears only if Write goes on after the short count,
            // and the 10 bytes stay in the file.
            file.Write(bytes.data(), bytes.size());
            ADD_FAILURE() << "a write past the limit succeeded";
        } catch (const CFileError& e) {
            EXPECT_STREQ(e.what(), std::strerror(EFBIG));
        }
    }
    EXPECT_EQ(file.GetLength(), 10u) << "what fitted was written";

    CLocalFile writeOnly;
    // modeCreate without modeReadWrite opens the file for writing, so the system refuses the read,
    // and that must come out as an exception, not as a count of 0.
    OpenOrFail(writeOnly, m_dir / "w.bin", CLocalFile::modeCreate);
    char buffer[4];
    EXPECT_THROW(writeOnly.Read(buffer, sizeof buffer), CFileError);

    file.Close();
    EXPECT_THROW(file.Write("x", 1), CFileError);
    EXPECT_THROW(file.GetLength(), CFileError);
}

TEST_F(LocalFileTest, ANewVersionReplacesTheCopyOnlyWhenCommitted) {
    const std::string path = m_dir / "d/f.bin";
    WriteFileBytes(path, "the good copy");
    const FileTime copyTime = kFileTimeUnixEpoch + 784111777ULL * 10000000ULL;
    ASSERT_TRUE(SetLocalFileTime(path, copyTime));
    // Lists the whole folder, so a temporary file left beside the copy would appear as a second
    // name.
    auto names = [&] {
        std::vector<std::string> all;
        for (const auto& entry : fs::directory_iterator(m_dir / "d"))
            all.push_back(entry.path().filename().string());
        return all;
    };
    // Gives 0 when the time cannot be read, which matches none of the dates expected below, so a
    // missing file fails the comparison.
    auto timeOf = [&] {
        FileTime ft = 0;
        GetLocalFileTime(path, ft);
        return ft;
    };

    CLocalFile file;
    OpenOrFail(file, path);
    // The copy has content, so the new version goes to a separate file in the same folder. Until
    // the commit, the path still leads to the old bytes.
    file.BeginNewVersion();
    EXPECT_TRUE(file.IsWritingBeside());
    EXPECT_EQ(file.GetLength(), 0u) << "lengths are the new version's";
    file.Write("half", 4);
    EXPECT_EQ(ReadFileBytes(path), "the good copy") << "the copy is untouched meanwhile";
    file.DiscardNewVersion();
    EXPECT_FALSE(file.IsWritingBeside());
    EXPECT_EQ(names(), std::vector<std::string>{"f.bin"});
    // The time passed is one second later than the copy's own. If the close stamped a file in
    // which nothing was replaced, the difference would show.
    file.CloseWithTime(copyTime + 10000000);
    EXPECT_EQ(ReadFileBytes(path), "the good copy");
    EXPECT_EQ(timeOf(), copyTime) << "a copy left as it was keeps its date";

    // Closed without a commit, the new version goes too.
    OpenOrFail(file, path);
    file.BeginNewVersion();
    file.Write("lost", 4);
    file.CloseWithTime(copyTime + 10000000);
    EXPECT_EQ(ReadFileBytes(path), "the good copy");
    EXPECT_EQ(names(), std::vector<std::string>{"f.bin"});

    OpenOrFail(file, path);
    file.BeginNewVersion();
    file.Write("the new version", 15);
    // The path now leads to a different file from the one first opened and locked. The lock must
    // hold on the new file too, or the open below would succeed.
    file.CommitNewVersion();
    EXPECT_EQ(ReadFileBytes(path), "the new version");
    CLocalFile other;
    std::string error;
    EXPECT_FALSE(other.Open(path, kTransferMode, error)) << "still held after the move";
    file.CloseWithTime(copyTime + 20000000);
    EXPECT_EQ(timeOf(), copyTime + 20000000);
    EXPECT_EQ(names(), std::vector<std::string>{"f.bin"});
    OpenOrFail(other, path);
}

TEST_F(LocalFileTest, ANewVersionOfAnEmptyFileIsWrittenInPlace) {
    const std::string path = m_dir / "fresh.bin";
    CLocalFile file;
    OpenOrFail(file, path);
    // The file was just created and is empty, so there is no good copy to protect, and the bytes
    // go straight to the path.
    file.BeginNewVersion();
    EXPECT_FALSE(file.IsWritingBeside());
    file.Write("part", 4);
    EXPECT_EQ(ReadFileBytes(path), "part");
    // With nothing older to return to, dropping the version leaves no content, and CloseWithTime
    // then deletes the file as it does other empty ones.
    file.DiscardNewVersion();
    file.CloseWithTime(0);
    EXPECT_FALSE(FileExists(path)) << "what was written in place is dropped";
}

TEST_F(LocalFileTest, AnEmptyFileIsNotTruncatedForANewVersionYetCountsAsWritten) {
    // Truncating an empty file changes nothing in it but its date (and makes ext4 write it
    // back at close): its date tells whether it was.
    const std::string path = m_dir / "empty.bin";
    WriteFileBytes(path, "");
    const FileTime oldTime = kFileTimeUnixEpoch + 784111777ULL * 10000000ULL;
    // The date is set far in the past before the open, so a truncation, which would bring it to
    // the present, cannot go unnoticed.
    ASSERT_TRUE(SetLocalFileTime(path, oldTime));
    CLocalFile file;
    OpenOrFail(file, path);
    file.BeginNewVersion();
    EXPECT_FALSE(file.IsWritingBeside());
    FileTime ft = 0;
    ASSERT_TRUE(GetLocalFileTime(path, ft));
    EXPECT_EQ(ft, oldTime);
    // An empty object is complete: it is kept and stamped as one that was written.
    file.CloseWithTime(oldTime + 10000000, true);
    // The second argument kept a file that CloseWithTime would otherwise delete for being empty.
    // The new date is one second, or 10000000 units, after the old one.
    ASSERT_TRUE(GetLocalFileTime(path, ft));
    EXPECT_EQ(ft, oldTime + 10000000);
}

TEST_F(LocalFileTest, BelowARootNoStepIsFollowedWhenItIsALink) {
    const std::string root = m_dir / "save";
    const std::string outside = m_dir / "outside";
    fs::create_directories(root + "/site");
    fs::create_directories(outside);
    WriteFileBytes(outside + "/page.html", "outside");
    fs::create_symlink(outside, root + "/site/linked");
    WriteFileBytes(root + "/site/plain", "a file");
    struct Case {
        const char* name;
        std::string path;
        std::string error;
    };
    // The links and the climb are reported by the step that failed, relative to the root. The last
    // path leads to a file that does exist outside, yet it is refused at the first "..", before
    // anything is opened there.
    const std::vector<Case> cases = {
        {"a linked folder", root + "/site/linked/page.html",
         "site/linked is a symbolic link, which is not followed"},
        {"a folder to make below a link", root + "/site/linked/new/x.bin",
         "site/linked is a symbolic link, which is not followed"},
        {"a file where a folder is needed", root + "/site/plain/x.bin", std::strerror(ENOTDIR)},
        {"a step that climbs", root + "/site/../../outside/page.html",
         "The path leaves the save folder at site/.."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLocalFile file;
        std::string error;
        EXPECT_FALSE(file.Open(c.path, kTransferMode, error, root));
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(ReadFileBytes(outside + "/page.html"), "outside");
    // The row with a folder to make below the link must not create that folder at the link's far
    // end before it fails.
    EXPECT_FALSE(fs::exists(outside + "/new"));

    // The root itself, and what lies above it, are the user's to link.
    fs::create_symlink(root, m_dir / "root-link");
    // The root is given with a trailing backslash and is itself a link, while the path below it is
    // written with slashes. The two must still be matched as root and path, and the missing folder
    // "sub" is made.
    CLocalFile file;
    std::string error;
    ASSERT_TRUE(
        file.Open(m_dir / "root-link/site/sub/x.bin", kTransferMode, error, m_dir / "root-link\\"))
        << error;
    file.Write("x", 1);
    file.Close();
    EXPECT_EQ(ReadFileBytes(root + "/site/sub/x.bin"), "x");
}

// A redirection's alias may stand where an object's own copy now goes: the copy takes its
// place, and nothing the link led to is written.
TEST_F(LocalFileTest, ALinkInTheFilesPlaceIsReplacedOnlyWhenAsked) {
    const std::string root = m_dir / "save";
    const std::string outside = m_dir / "outside";
    fs::create_directories(root + "/site");
    fs::create_directories(outside);
    WriteFileBytes(root + "/site/target.html", "target");
    fs::create_symlink("target.html", root + "/site/alias.html");
    fs::create_symlink("nowhere.html", root + "/site/dangling.html");
    fs::create_symlink(outside, root + "/site/linked");
    // modeReplaceLink covers the last step of the path, the file itself. Links among the folders
    // on the way are refused with it as without it.
    constexpr unsigned kReplacing = kTransferMode | CLocalFile::modeReplaceLink;
    {
        CLocalFile file;
        std::string error;
        EXPECT_FALSE(file.Open(root + "/site/alias.html", kTransferMode, error, root));
        EXPECT_EQ(error, std::strerror(ELOOP));
        EXPECT_TRUE(fs::is_symlink(root + "/site/alias.html")) << "not asked: left alone";
    }
    // One link leads to a file and the other to nothing. An open that followed the second with
    // modeCreate would make "nowhere.html", which is checked for below.
    for (const char* name : {"alias.html", "dangling.html"}) {
        SCOPED_TRACE(name);
        const std::string path = root + "/site/" + name;
        CLocalFile file;
        std::string error;
        ASSERT_TRUE(file.Open(path, kReplacing, error, root)) << error;
        // The replacement starts empty. A length of 6 here would mean that "target" had been
        // opened through the link.
        EXPECT_EQ(file.GetLength(), 0u);
        file.Write("copy", 4);
        EXPECT_EQ(file.GetLength(), 4u);
        file.Close();
        EXPECT_FALSE(fs::is_symlink(path));
        EXPECT_EQ(ReadFileBytes(path), "copy");
    }
    EXPECT_EQ(ReadFileBytes(root + "/site/target.html"), "target");
    EXPECT_FALSE(fs::exists(root + "/site/nowhere.html"));

    // A link on the way to the file is still refused, and what it leads to stays untouched.
    CLocalFile file;
    std::string error;
    EXPECT_FALSE(file.Open(root + "/site/linked/page.html", kReplacing, error, root));
    EXPECT_EQ(error, "site/linked is a symbolic link, which is not followed");
    EXPECT_TRUE(fs::is_symlink(root + "/site/linked"));
    EXPECT_TRUE(fs::is_empty(outside));
}

// The length known from the open stands only until the file changes.
TEST_F(LocalFileTest, TheLengthFollowsEveryChange) {
    const std::string root = m_dir / "not-yet";
    CLocalFile file;
    std::string error;
    ASSERT_TRUE(file.Open(root + "/site/f.bin", kTransferMode, error, root))
        << "a save folder not made yet is made: " << error;
    EXPECT_EQ(file.GetLength(), 0u);
    file.Write("abcdef", 6);
    EXPECT_EQ(file.GetLength(), 6u);
    file.SetLength(2);
    EXPECT_EQ(file.GetLength(), 2u);
    file.Close();

    // The same object is opened again after its Close, so a length remembered from the first use
    // must give way to the 2 bytes now on disk.
    ASSERT_TRUE(file.Open(root + "/site/f.bin", kTransferMode, error, root)) << error;
    EXPECT_EQ(file.GetLength(), 2u);
    file.BeginNewVersion();
    EXPECT_EQ(file.GetLength(), 0u) << "the new version beside";
    file.Write("xyz", 3);
    EXPECT_EQ(file.GetLength(), 3u);
    // GetLength switches with the version: 3 for the one beside, then 2 again once it is dropped.
    // After the commit further down, the 4 bytes of the new version are the file's own length.
    file.DiscardNewVersion();
    EXPECT_EQ(file.GetLength(), 2u) << "the copy again";
    file.BeginNewVersion();
    file.Write("four", 4);
    file.CommitNewVersion();
    EXPECT_EQ(file.GetLength(), 4u);
    file.Close();
    EXPECT_EQ(ReadFileBytes(root + "/site/f.bin"), "four");
}

// The head and length of a saved copy, read below the save folder and never through a link.
TEST_F(LocalFileTest, ReadLocalFileHeadGivesTheFirstBytesAndTheLength) {
    const std::string root = m_dir / "save";
    fs::create_directories(root + "/host");
    WriteFileBytes(root + "/host/copy.bin", std::string(3000, 'c'));
    fs::create_symlink("copy.bin", root + "/host/alias.bin");
    struct Case {
        const char* name;
        std::string path;
        bool found;
    };
    const Case cases[] = {
        {"a copy", root + "/host/copy.bin", true},
        {"a symbolic link", root + "/host/alias.bin", false},
        {"no file", root + "/host/none.bin", false},
        {"a folder", root + "/host", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string head;
        std::uint64_t length = 0;
        // 1024 limits the head and not the length: the 3000-byte copy gives 1024 bytes and still
        // reports 3000. The root is passed with a trailing slash here, which must make no
        // difference.
        EXPECT_EQ(ReadLocalFileHead(c.path, root + "/", 1024, head, length), c.found);
        if (c.found) {
            EXPECT_EQ(head, std::string(1024, 'c'));
            EXPECT_EQ(length, 3000u);
        }
    }
}

}  // namespace

// The folder of a file is reached in one call where the system offers it, by the walk where it
// does not, and from the folders a worker keeps: each way refuses the same links the same way.
TEST_F(LocalFileTest, EveryWayToTheFolderRefusesTheSameLinks) {
    const std::string root = m_dir / "save";
    const std::string outside = m_dir / "outside";
    fs::create_directories(root + "/site/sub");
    fs::create_directories(outside);
    fs::create_symlink(outside, root + "/site/linked");
    fs::create_symlink("site", root + "/alias");
    WriteFileBytes(root + "/site/plain", "a file");
    const std::string linked = "site/linked is a symbolic link, which is not followed";
    struct Case {
        const char* name;
        std::string path;
        std::string error;  // empty: opened
    };
    // An empty error means that the open must succeed and leave the error text empty too. The same
    // rows serve both ways of reaching the folder, so a difference in wording between them fails
    // as well.
    const std::vector<Case> cases = {
        {"a folder that is there", root + "/site/sub/x.bin", ""},
        {"a folder to make", root + "/site/new/deeper/x.bin", ""},
        {"a linked folder", root + "/site/linked/page.html", linked},
        {"a folder to make below a link", root + "/site/linked/new/x.bin", linked},
        {"a linked first step", root + "/alias/sub/x.bin",
         "alias is a symbolic link, which is not followed"},
        {"a file where a folder is needed", root + "/site/plain/x.bin", std::strerror(ENOTDIR)},
        {"a step that climbs", root + "/site/../../outside/page.html",
         "The path leaves the save folder at site/.."},
    };
    for (bool walkOnly : {false, true}) {
        for (bool keeping : {false, true}) {
            SCOPED_TRACE(std::string(walkOnly ? "walked" : "one call") +
                         (keeping ? ", kept" : ", afresh"));
            // The switch is global. It is set again for each pass and turned off after the loops,
            // so that later tests run with the usual way.
            SetFolderWalkOnly(walkOnly);
            // Constructed in half of the passes and destroyed at the end of each, so folders kept
            // in one pass do not serve the next.
            std::optional<CKeptFolders> kept;
            if (keeping)
                kept.emplace();
            for (int round = 0; round < 2; ++round) {  // the second from kept folders
                for (const Case& c : cases) {
                    SCOPED_TRACE(c.name);
                    CLocalFile file;
                    std::string error;
                    EXPECT_EQ(file.Open(c.path, kTransferMode, error, root), c.error.empty());
                    EXPECT_EQ(error, c.error);
                    if (file.IsOpen()) {
                        file.Write("x", 1);
                        file.Close();
                        EXPECT_EQ(ReadFileBytes(c.path), "x");
                        // Only the file is removed. "new/deeper" stays for the second round, which
                        // then finds the folder in place, or already kept, where the first had to
                        // make it.
                        fs::remove(c.path);
                    }
                }
            }
            // Clears the folder made in this pass so that the next one has to create it again by
            // its own way.
            fs::remove_all(root + "/site/new");
        }
    }
    SetFolderWalkOnly(false);
    EXPECT_TRUE(fs::is_empty(outside));
}

// A kept folder stands for its path only while that path leads to it: one deleted or moved
// meanwhile, or another save folder, is found again by its path.
TEST_F(LocalFileTest, KeptFoldersFollowTheirPaths) {
    // Lives for the whole test, so the folders opened by one write are still kept when the next
    // one comes.
    const CKeptFolders kept;
    const std::string root = m_dir / "save";
    const std::string file = root + "/site/sub/x.bin";
    auto write = [&](const std::string& path, const std::string& at, const char* text) {
        CLocalFile out;
        std::string error;
        ASSERT_TRUE(out.Open(path, kTransferMode, error, at)) << error;
        out.Write(text, std::strlen(text));
        out.Close();
    };
    write(file, root, "1");
    // An open descriptor outlives the deletion of its folder, but no file can be created in a
    // deleted folder. The next write must notice this and build the path anew.
    fs::remove_all(root + "/site");
    write(file, root, "2");
    EXPECT_EQ(ReadFileBytes(file), "2") << "the folder deleted meanwhile is made again";

    fs::remove_all(root);
    write(file, root, "3");
    EXPECT_EQ(ReadFileBytes(file), "3") << "the save folder deleted meanwhile is made again";

    // The steps below the root are the same, "site/sub", under a different save folder. If kept
    // folders were told apart by those steps alone, "4" would land in the first one.
    const std::string other = m_dir / "other";
    write(other + "/site/sub/x.bin", other, "4");
    EXPECT_EQ(ReadFileBytes(other + "/site/sub/x.bin"), "4");
    EXPECT_EQ(ReadFileBytes(file), "3");

    // A folder replaced by a link is refused as soon as the kept one is let go.
    fs::rename(root + "/site/sub", root + "/moved");
    fs::create_symlink(m_dir / "outside", root + "/site/sub");
    DropKeptFolders();
    CLocalFile out;
    std::string error;
    EXPECT_FALSE(out.Open(file, kTransferMode, error, root));
    EXPECT_EQ(error, "site/sub is a symbolic link, which is not followed");

    // The head of a copy is read from the kept folders as from fresh ones.
    std::string head;
    std::uint64_t length = 0;
    // The limit of 10 is more than the file holds. A short file is no failure: its single byte is
    // returned and the length says 1.
    ASSERT_TRUE(ReadLocalFileHead(other + "/site/sub/x.bin", other, 10, head, length));
    EXPECT_EQ(head, "4");
    EXPECT_EQ(length, 1u);
}

// What a close leaves at the path is known without asking the disk again, through every way
// a version is written, kept or dropped.
TEST_F(LocalFileTest, TheClosedLengthIsWhatTheDiskHolds) {
    const std::string path = m_dir / "h/f.bin";
    // lstat does not follow a link, and anything but a regular file counts as 0, so a deleted file
    // and an empty one that was kept both compare as 0.
    auto diskLength = [&]() -> std::uint64_t {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)
                   ? static_cast<std::uint64_t>(info.st_size)
                   : 0;
    };
    struct Case {
        const char* name;
        std::function<void(CLocalFile&)> work;
        bool keepEmpty;
    };
    // The rows depend on their order, as each opens what the one before left at the path. The
    // lengths run 6, 8, 8, 3, 3, 3, 1, then 0 for the kept empty file, 0 twice for a deleted one,
    // and 3 for the last.
    const std::vector<Case> cases = {
        {"written", [](CLocalFile& f) { f.Write("abcdef", 6); }, false},
        {"appended to", [](CLocalFile& f) { f.Write("gh", 2); }, false},
        {"left as it was", [](CLocalFile&) {}, false},
        {"a new version committed",
         [](CLocalFile& f) {
             f.BeginNewVersion();
             f.Write("xyz", 3);
             f.CommitNewVersion();
         },
         false},
        {"a new version dropped",
         [](CLocalFile& f) {
             f.BeginNewVersion();
             f.Write("a longer text", 13);
             f.DiscardNewVersion();
         },
         false},
        {"a new version left uncommitted",
         [](CLocalFile& f) {
             f.BeginNewVersion();
             f.Write("abcd", 4);
         },
         false},
        {"shortened", [](CLocalFile& f) { f.SetLength(1); }, false},
        {"emptied and kept", [](CLocalFile& f) { f.SetLength(0); }, true},
        {"emptied, so deleted", [](CLocalFile& f) { f.SetLength(0); }, false},
        {"made empty and deleted", [](CLocalFile&) {}, false},
        {"made anew", [](CLocalFile& f) { f.Write("new", 3); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLocalFile file;
        OpenOrFail(file, path);
        c.work(file);
        file.CloseWithTime(0, c.keepEmpty);
        // Starts at 99, a length that no row ends with, so a call that reports success without
        // setting the value is caught.
        std::uint64_t length = 99;
        ASSERT_TRUE(file.GetClosedLength(length));
        EXPECT_EQ(length, diskLength());
    }
    CLocalFile file;
    OpenOrFail(file, path);
    file.Close();
    std::uint64_t length = 0;
    EXPECT_FALSE(file.GetClosedLength(length)) << "closed without CloseWithTime";
}

// The folders a worker keeps hold descriptors: when the process runs out of them, the kept ones
// make room instead of the file failing.
TEST_F(LocalFileTest, KeptFoldersMakeRoomWhenDescriptorsRunOut) {
    const CKeptFolders kept;
    const std::string root = m_dir / "save";
    // Each file is closed at the end of its turn, so what stays open afterwards is the folders
    // held by the kept set, not the files.
    auto keepTwelve = [&] {
        for (int i = 0; i < 12; ++i) {
            CLocalFile file;
            std::string error;
            ASSERT_TRUE(
                file.Open(root + "/f" + std::to_string(i) + "/x.bin", kTransferMode, error, root))
                << error;
        }
    };
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    for (const char* folder : {"f11", "new"}) {  // the last one kept, one never opened
        SCOPED_TRACE(folder);
        keepTwelve();
        // The lowest free descriptor: below it all are taken, and none at or above is allowed.
        const int lowest = ::dup(0);
        // dup gives the lowest free number and needs descriptor 0 to be open. A failure here would
        // make the limit below meaningless.
        ASSERT_GE(lowest, 0);
        ::close(lowest);
        rlimit low = old;
        // Descriptors already open keep working under a lower limit, but no new one can be made.
        // The open can then succeed only if kept folders are closed to free numbers below the
        // limit.
        low.rlim_cur = static_cast<rlim_t>(lowest);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
        CLocalFile file;
        std::string error;
        const bool opened = file.Open(root + "/" + folder + "/y.bin", kTransferMode, error, root);
        file.Close();
        // The limit is restored before the result is checked, because a new round and the removal
        // of the temporary folder need descriptors again.
        setrlimit(RLIMIT_NOFILE, &old);
        EXPECT_TRUE(opened) << error;
    }
}
