#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "common/FileTime.h"
#include "storage/FolderWalk.h"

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
//
// Opened with the save folder as root, no step of the path below it is followed when it is a
// symbolic link (FolderWalk.h), and everything done later (a new version beside, removing an
// empty file, stamping the time) goes through the folder opened then, by name.
class CLocalFile {
public:
    // Open modes, combined with "|".
    static constexpr unsigned modeCreate = 0x1;  // create the file (and its folders) when missing
    static constexpr unsigned modeNoTruncate = 0x2;  // keep existing content (always the case here)
    static constexpr unsigned modeReadWrite = 0x4;   // read as well as write (else write only)
    static constexpr unsigned shareExclusive = 0x8;  // nobody else may open it meanwhile
    // A symbolic link in the file's place (an alias another object's redirection left) is
    // removed, and the file made there instead.
    static constexpr unsigned modeReplaceLink = 0x10;

    CLocalFile() = default;
    virtual ~CLocalFile();
    CLocalFile(const CLocalFile&) = delete;
    CLocalFile& operator=(const CLocalFile&) = delete;

    // False with the system's error text when the file cannot be opened (or is in use, under
    // shareExclusive). Opening never empties an existing file. "\" counts as "/" in path.
    bool Open(const std::string& path, unsigned mode, std::string& error);
    // The same, confined below root (the save folder; empty: not confined).
    bool Open(const std::string& path, unsigned mode, std::string& error, const std::string& root);
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& GetPath() const { return m_strPath; }

    // These throw CFileError when the system call fails.
    virtual void Write(const char* data, std::size_t count);
    // Reads from the read position (start of file after Open) and advances it; 0 at the end.
    virtual std::size_t Read(char* buffer, std::size_t count);
    std::uint64_t GetLength();
    // The open file's last-write time; false when it cannot be read.
    bool GetTime(FileTime& ft) const;
    // The read position is left alone; writes still go to the (new) end.
    void SetLength(std::uint64_t length);
    void SeekRead(std::uint64_t offset);

    // A new version of the object: when the file holds a copy, what is written from now on
    // goes to a new file beside it (the copy stays as it is) until CommitNewVersion moves it
    // over the copy; an empty file is written in place. Reads, lengths and writes then concern
    // the new version. Throws CFileError when the new file cannot be made.
    void BeginNewVersion();
    // Puts a new version written beside in the copy's place (nothing to do for one written in
    // place). Throws CFileError.
    void CommitNewVersion();
    // Drops what BeginNewVersion started: a new file beside is removed and the copy is the
    // file again, untouched; a version written in place is emptied (and so deleted at close).
    void DiscardNewVersion();
    // Whether the version being written goes to a new file beside a copy.
    bool IsWritingBeside() const { return m_nCopyFd >= 0; }

    // Closes and stamps the file with t (when t is not 0 and something was written since it
    // was opened: a copy left as it was keeps its date). An empty file is deleted unless
    // keepEmpty is set: an emptied part is no copy of anything, but an object that is empty
    // is one. A new version not committed is dropped first.
    void CloseWithTime(FileTime t, bool keepEmpty = false);
    // Closes without touching the file (a new version not committed is dropped).
    void Close();
    // After CloseWithTime: the length of the file it left at the path, as this object wrote
    // it (0 when it deleted an empty one there); false when that is not known.
    bool GetClosedLength(std::uint64_t& length) const;

private:
    [[noreturn]] static void ThrowError(int error);
    void ReleaseExclusive();

    int m_fd = -1;
    int m_nCopyFd = -1;        // the copy while a new version is written beside it
    CFolderHandle m_dir;       // the folder holding the file, opened with it
    std::string m_strName;     // the file's name in that folder
    std::string m_strNewName;  // the new version's name while it is written beside
    bool m_bWritten = false;   // bytes were written (or the length set) since the open
    // The length fstat gave at the open, good until the file is first changed: the transfer
    // asks for it several times before it writes.
    std::uint64_t m_nOpenedLength = 0;
    bool m_bOpenedLengthKnown = false;
    // The length of the version being written as this object changed it, of the copy while a
    // new version is written beside it, and of what the last close left.
    std::uint64_t m_nLength = 0, m_nCopyLength = 0, m_nClosedLength = 0;
    bool m_bLengthKnown = false, m_bCopyLengthKnown = false, m_bClosedLengthKnown = false;
    dev_t m_dev = 0;  // identity of the open file in the process-wide table of exclusive opens
    ino_t m_ino = 0;
    bool m_bExclusive = false;
    std::string m_strPath;
    std::uint64_t m_nReadPos = 0;
};

// Pages. Written byte for byte like any other object: the text-mode line-end translation of
// other platforms would corrupt pages here and break resuming them.
class CLocalHtmlFile : public CLocalFile {};

// The first bytes (up to count) and the length of the regular file at path, walked below root
// as CLocalFile opens it and never through a symbolic link at its end (an alias stands for
// another object). False when there is no such file or it cannot be read.
bool ReadLocalFileHead(const std::string& path, const std::string& root, std::size_t count,
                       std::string& head, std::uint64_t& length);
