/*
 * Tests reading a file into memory under a size bound and replacing a file as a whole. Both
 * functions report through a result and an error text, and each test uses its own temporary
 * folder.
 */
#include "storage/WholeFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

// The bound is inclusive and counts bytes, the NUL among them: 5 bytes fit a bound of 5 and are
// too large for 4. On TooLarge the buffer, which still held the earlier content, must come back
// empty and not partly filled.
TEST(WholeFile, ReadsARegularFileWithinItsBound) {
    CTempDir dir;
    WriteFileBytes(dir / "f", std::string("ab\0cd", 5));
    std::string bytes, error;
    EXPECT_EQ(ReadWholeFile(dir / "f", 5, bytes, error), WholeFileResult::Ok);
    EXPECT_EQ(bytes, std::string("ab\0cd", 5));
    EXPECT_EQ(ReadWholeFile(dir / "f", 4, bytes, error), WholeFileResult::TooLarge);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(ReadWholeFile(dir / "missing", 100, bytes, error), WholeFileResult::CannotOpen);
    EXPECT_FALSE(error.empty());
}

TEST(WholeFile, NeverReadsFoldersPipesOrDevices) {
    CTempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::string bytes, error;
    // A pipe without a writer would block an ordinary open; /dev/zero never ends.
    EXPECT_EQ(ReadWholeFile(dir / "fifo", 100, bytes, error), WholeFileResult::NotAFile);
    EXPECT_EQ(ReadWholeFile("/dev/zero", 100, bytes, error), WholeFileResult::NotAFile);
    EXPECT_EQ(ReadWholeFile(dir.Path(), 100, bytes, error), WholeFileResult::NotAFile);
}

// Counting the folder's entries shows that a helper file used during the write is gone afterwards.
TEST(WholeFile, WritingReplacesTheFileAndLeavesNoTemporaryOne) {
    CTempDir dir;
    std::string error;
    WriteFileBytes(dir / "p.garn", "old");
    ASSERT_TRUE(WriteWholeFile(dir / "p.garn", "new bytes", error)) << error;
    EXPECT_EQ(ReadFileBytes(dir / "p.garn"), "new bytes");
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
    // A missing parent folder is not created; the write fails and says why.
    EXPECT_FALSE(WriteWholeFile(dir / "no/such/folder/p.garn", "x", error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
