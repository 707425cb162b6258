#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "common/FileTime.h"

// A failed read or write of a local file, with the system's error text.
class CFileError : public std::exception {
public:
    explicit CFileError(std::string text) : m_strText(std::move(text)) {}
    const char* what() const noexcept override { return m_strText.c_str(); }

private:
    std::string m_strText;
};

// A local copy being written by one download. Opened with shareExclusive it is shared with
// nobody: a second open of the same file (from this or another process) fails until the first
// is closed. Every write goes to the end of the file and is handed to the system at once, so
// a full disk shows at the write that met it. Lengths and offsets are 64-bit. Not
// thread-safe; owned by the download that opened it.
class CLocalFile {
public:
    // Open modes, combined with "|".
    static constexpr unsigned modeCreate = 0x1;  // create the file (and its folders) when missing
    static constexpr unsigned modeNoTruncate = 0x2;  // keep existing content (always the case here)
    static constexpr unsigned modeReadWrite = 0x4;   // read as well as write (else write only)
    static constexpr unsigned shareExclusive = 0x8;  // nobody else may open it meanwhile

    CLocalFile() = default;
    virtual ~CLocalFile();
    CLocalFile(const CLocalFile&) = delete;
    CLocalFile& operator=(const CLocalFile&) = delete;

    // False with the system's error text when the file cannot be opened (or is in use, under
    // shareExclusive). Opening never empties an existing file. "\" counts as "/" in path.
    bool Open(const std::string& path, unsigned mode, std::string& error);
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& GetPath() const { return m_strPath; }

    // These throw CFileError when the system call fails.
    virtual void Write(const char* data, std::size_t count);
    // Reads from the read position (start of file after Open) and advances it; 0 at the end.
    virtual std::size_t Read(char* buffer, std::size_t count);
    std::uint64_t GetLength();
    // The read position is left alone; writes still go to the (new) end.
    void SetLength(std::uint64_t length);
    void SeekRead(std::uint64_t offset);

    // Closes and stamps the file with t (when t is not 0). An empty file is deleted unless
    // keepEmpty is set: an emptied part is no copy of anything, but an object that is empty
    // is one.
    void CloseWithTime(FileTime t, bool keepEmpty = false);
    // Closes without touching the file.
    void Close();

private:
    [[noreturn]] static void ThrowError(int error);

    int m_fd = -1;
    dev_t m_dev = 0;  // identity of the open file in the process-wide table of exclusive opens
    ino_t m_ino = 0;
    bool m_bExclusive = false;
    std::string m_strPath;
    std::uint64_t m_nReadPos = 0;
};

// Pages. Written byte for byte like any other object: the text-mode line-end translation of
// other platforms would corrupt pages here and break resuming them.
class CLocalHtmlFile : public CLocalFile {};
