#pragma once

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

// A local copy being written by one download. Opened shared with nobody: a second open of the
// same path (from this or another process) fails until the first is closed. Every write goes
// to the end of the file. Not thread-safe; owned by the download that opened it.
class CLocalFile {
public:
    // Open modes, combined with "|".
    static constexpr unsigned modeCreate = 0x1;      // create the file (and its folders) when missing
    static constexpr unsigned modeNoTruncate = 0x2;  // keep existing content (always the case here)
    static constexpr unsigned modeReadWrite = 0x4;   // read as well as write
    static constexpr unsigned shareExclusive = 0x8;  // nobody else may open it meanwhile

    CLocalFile() = default;
    virtual ~CLocalFile();
    CLocalFile(const CLocalFile&) = delete;
    CLocalFile& operator=(const CLocalFile&) = delete;

    // False with the system's error text when the file cannot be opened.
    bool Open(const std::string& path, unsigned mode, std::string& error);
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& GetPath() const { return m_strPath; }

    // These throw CFileError when the system call fails.
    virtual void Write(const char* data, std::size_t count);
    // Reads from the read position (start of file after Open); 0 at the end.
    virtual std::size_t Read(char* buffer, std::size_t count);
    std::uint64_t GetLength();
    void SetLength(std::uint64_t length);
    void SeekRead(std::uint64_t offset);

    // Closes; deletes the file when it is empty, otherwise stamps it with t (when t is not 0).
    void CloseWithTime(FileTime t);
    // Closes without touching the file.
    void Close();

private:
    void Flush();

    int m_fd = -1;
    std::string m_strPath;
    std::uint64_t m_nReadPos = 0;
    std::string m_pending;  // written bytes not yet handed to the system
};

// Pages. Written byte for byte like any other object: the text-mode line-end translation of
// other platforms would corrupt pages here and break resuming them.
class CLocalHtmlFile : public CLocalFile {};
