// Objects over 4 GiB: lengths, offsets, resume and the texts past 2^32, without moving 4 GiB.
// The local copy is a sparse file; the server only claims the size.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "common/Format.h"
#include "common/StrUtil.h"
#include "fetch/FetchFixture.h"
#include "support/TestState.h"
#include "support/RawServer.h"
#include "support/HostFolder.h"

namespace {

constexpr std::uint64_t kHave = 4ULL * 1024 * 1024 * 1024 + 512ULL * 1024 * 1024;  // 4.5 GiB
constexpr std::size_t kTail = 100000;
constexpr std::uint64_t kTotal = kHave + kTail;

// The file has to exist before open, which is called without O_CREAT; writing empty bytes first
// sees to that. Growing it with ftruncate makes the added range read as zeros without writing
// them. The length must fit off_t.
bool MakeSparseFile(const std::string& path, std::uint64_t length) {
    WriteFileBytes(path, "");
    int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0)
        return false;
    bool ok = ::ftruncate(fd, static_cast<off_t>(length)) == 0;
    ::close(fd);
    return ok;
}

// Opening at the end makes the read position the length. If the file cannot be opened, tellg gives
// -1, which turns into the largest 64-bit value and so matches no expected length.
std::uint64_t FileLength(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return static_cast<std::uint64_t>(in.tellg());
}

// Returns fewer than count bytes when the file ends early, because the buffer is cut to what was
// really read. A caller can therefore ask for one byte too many to prove that nothing follows.
std::string ReadAt(const std::string& path, std::uint64_t offset, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Each header line in more must bring its own CRLF, since the last CRLF added here is the blank
// line that ends the head.
std::string Head(const std::string& statusLine, const std::string& date, const std::string& more) {
    return statusLine + "\r\nContent-Type: application/octet-stream\r\nLast-Modified: " + date +
           "\r\n" + more + "\r\n";
}

TEST_F(FetchTest, AnObjectPast4GiBIsResumedFromItsOffset) {
    // One date serves as the server's Last-Modified, the time of the local copy and the expected
    // If-Range value, so the copy counts as the same version of the object.
    const FileTime date = PastSecond(10);
    const std::string http = FormatHttpDate(date);
    const std::string tail = BinaryBytes(kTail, 3);

    // Asked from the copy's last byte: that byte (a hole of the sparse copy) and the rest.
    CRawReply rest(Head("HTTP/1.1 206 Partial Content", http,
                        "Content-Range: bytes " + std::to_string(kHave - 1) + "-" +
                            std::to_string(kTotal - 1) + "/" + std::to_string(kTotal) +
                            "\r\nContent-Length: " + std::to_string(kTail + 1) + "\r\n") +
                   std::string(1, '\0') + tail);
    CRawServer server({rest});
    const std::string local = SaveDir() + "/" + HostFolderOf(server.Url("")) + "/big.bin";
    ASSERT_TRUE(MakeSparseFile(local, kHave));
    // Set after the file is made, as creating and growing it changes its modification time.
    ASSERT_TRUE(SetLocalFileTime(local, date));

    CLink& link = MakeRoot(server.Url("/big.bin"));
    EXPECT_TRUE(Fetch(link));
    EXPECT_EQ(link.GetStatus(), LinkStatus::Complete);
    EXPECT_EQ(link.GetContentLength(), kTotal);
    // The count covers the kept copy as well as the 100001 bytes sent, with the overlapping byte
    // counted once: 4831838208 + 100000.
    EXPECT_EQ(link.GetBytesRead(), kTotal);
    EXPECT_TRUE(link.HasFlag(LF_RESUMED));
    std::string log = TakeLog();
    // Cut to 32 bits the copy would read as 0.5 Gb.
    EXPECT_TRUE(Contains(log, StrFormat("Resuming /big.bin (%s of %s already read)\n",
                                        FormatByteSize(static_cast<double>(kHave)).c_str(),
                                        FormatByteSize(static_cast<double>(kTotal)).c_str())))
        << log;
    EXPECT_EQ(FormatByteSize(static_cast<double>(kHave)), "4.5Gb");
    EXPECT_EQ(link.GetInfo(), "Resumed as " + HostFolderOf(server.Url("")) + "/big.bin");
    EXPECT_EQ(link.ProgressText(), "Reading " + local + " (100%)");

    std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The range starts at 4831838207, one byte before the end of the copy, and is left open at the
    // end.
    EXPECT_TRUE(Contains(requests[0], "Range: bytes=" + std::to_string(kHave - 1) + "-\r\n"))
        << requests[0];
    EXPECT_TRUE(Contains(requests[0], "If-Range: " + http + "\r\n")) << requests[0];
    EXPECT_EQ(FileLength(local), kTotal);
    // Asking for one byte more than the tail makes the comparison fail if anything follows it. Had
    // the overlapping byte been appended instead of laid over the last one, the tail would start
    // one byte late.
    EXPECT_TRUE(ReadAt(local, kHave, kTail + 1) == tail) << "the rest lies right after the copy";
    EXPECT_EQ(ReadAt(local, kHave - 4, 4), std::string(4, '\0')) << "the copy was kept";
    FileTime stamped = 0;
    ASSERT_TRUE(GetLocalFileTime(local, stamped));
    EXPECT_EQ(stamped, date);
}

TEST_F(FetchTest, ALengthPast4GiBIsKeptWholeWhenTheTransferBreaksOff) {
    const FileTime date = PastSecond(10);
    // Cut to 32 bits this would be 1073741824, so the check of the content length below tells a
    // whole value from a shortened one.
    const std::uint64_t length = 5ULL * 1024 * 1024 * 1024;
    const std::string bytes = BinaryBytes(30000, 5);
    // The head promises 5 GiB but only 30000 bytes follow, so the transfer ends short.
    CRawServer server({CRawReply(Head("HTTP/1.1 200 OK", FormatHttpDate(date),
                                      "Content-Length: " + std::to_string(length) + "\r\n") +
                                 bytes)});
    CLink& link = MakeRoot(server.Url("/huge.iso"));
    EXPECT_FALSE(Fetch(link));
    EXPECT_EQ(link.GetStatus(), LinkStatus::Failed);
    EXPECT_EQ(link.GetContentLength(), length);
    // Only the bytes that arrived are counted, while the content length keeps the size the server
    // claimed.
    EXPECT_EQ(link.GetBytesRead(), bytes.size());
    const std::string local = SaveDir() + "/" + HostFolderOf(server.Url("")) + "/huge.iso";
    // The failed fetch leaves its partial file in place, holding just the received bytes.
    EXPECT_TRUE(ReadFileBytes(local) == bytes);
    FileTime stamped = 0;
    ASSERT_TRUE(GetLocalFileTime(local, stamped));
    EXPECT_EQ(stamped, date) << "ready for a later resume";
}

}  // namespace
