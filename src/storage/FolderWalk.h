#pragma once

#include <string>

// Folders below the save folder, reached one step at a time from the save folder without
// following a symbolic link at any step. Local names never climb (their dot segments are
// defused), but a link planted inside the save folder (by another program, or by whoever can
// write there) would still lead a path outside it; walked this way it is refused instead.
// The save folder itself, and the folders above it, are followed as they are: they are the
// user's choice.

// An open folder; closes itself. Not thread-safe; owned by one caller.
class CFolderHandle {
public:
    CFolderHandle() = default;
    explicit CFolderHandle(int fd) : m_fd(fd) {}
    ~CFolderHandle();
    CFolderHandle(CFolderHandle&& other) noexcept : m_fd(other.Release()) {}
    CFolderHandle& operator=(CFolderHandle&& other) noexcept;
    CFolderHandle(const CFolderHandle&) = delete;
    CFolderHandle& operator=(const CFolderHandle&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    int Release();
    void Close();

private:
    int m_fd = -1;
};

// Opens the folder that holds the last part of path and gives that part in name. With a root
// (the save folder; "\" counts as "/" in both texts), a path below it is walked from the root
// one folder at a time without following symbolic links, creating missing folders when create
// is set; a step that is a symbolic link is refused, a step that is no folder gives the
// system's text. Without a root, or for a path not below it, the folder is opened by its
// path as it stands (creating it first when create is set). False with the error text.
bool OpenParentFolder(const std::string& root, const std::string& path, bool create,
                      CFolderHandle& folder, std::string& name, std::string& error);
