#pragma once

#include <memory>
#include <string>

// Folders below the save folder, reached one step at a time from the save folder without
// following a symbolic link at any step. Local names never climb (their dot segments are
// defused), but a link planted inside the save folder (by another program, or by whoever can
// write there) would still lead a path outside it; walked this way it is refused instead.
// The save folder itself, and the folders above it, are followed as they are: they are the
// user's choice.

// A folder descriptor that CKeptFolders keeps open for the handles that share it.
struct CSharedFolder {
    explicit CSharedFolder(int fd) : m_fd(fd) {}
    ~CSharedFolder();
    CSharedFolder(const CSharedFolder&) = delete;
    CSharedFolder& operator=(const CSharedFolder&) = delete;
    const int m_fd;
};

// An open folder; closes itself (or lets go of the kept one it shares). Not thread-safe;
// owned by one caller.
class CFolderHandle {
public:
    CFolderHandle() = default;
    explicit CFolderHandle(int fd) : m_fd(fd) {}
    explicit CFolderHandle(std::shared_ptr<const CSharedFolder> kept)
        : m_fd(kept ? kept->m_fd : -1), m_kept(std::move(kept)) {}
    ~CFolderHandle();
    CFolderHandle(CFolderHandle&& other) noexcept;
    CFolderHandle& operator=(CFolderHandle&& other) noexcept;
    CFolderHandle(const CFolderHandle&) = delete;
    CFolderHandle& operator=(const CFolderHandle&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // Whether the folder is one a CKeptFolders kept from an earlier file.
    bool IsKept() const { return m_kept != nullptr; }
    // Hands an owned descriptor to the caller, who closes it; -1 for a kept one.
    int Release();
    void Close();

private:
    int m_fd = -1;
    std::shared_ptr<const CSharedFolder> m_kept;
};

// While one lives on a thread, that thread keeps the save folder and the folder of its last
// file below it open from one file to the next, instead of opening every step again for each
// file. A kept folder is opened afresh by its path after a second, and at once when a step
// from it fails, so a folder moved or deleted meanwhile is found again as before. One per
// download worker; threads without one open every folder afresh.
class CKeptFolders {
public:
    CKeptFolders();
    ~CKeptFolders();
    CKeptFolders(const CKeptFolders&) = delete;
    CKeptFolders& operator=(const CKeptFolders&) = delete;

private:
    bool m_bWasKeeping;
};

// Lets go of the folders this thread keeps (they are opened afresh when next needed).
void DropKeptFolders();

// The save folder root (trailing slashes are ignored), kept or opened; not open (errno set)
// when it cannot be opened.
CFolderHandle OpenSaveFolder(const std::string& root);

// Below a root the folder of a file is reached in one call to the system where it refuses
// links and ways out itself (openat2); the walk one step at a time serves where it is missing
// and to make folders. For tests: true makes every open walk, as without that call.
void SetFolderWalkOnly(bool walkOnly);

// Opens the folder that holds the last part of path and gives that part in name. With a root
// (the save folder; "\" counts as "/" in both texts), a path below it is walked from the root
// one folder at a time without following symbolic links, creating missing folders when create
// is set; a step that is a symbolic link is refused, a step that is no folder gives the
// system's text. Without a root, or for a path not below it, the folder is opened by its
// path as it stands (creating it first when create is set). False with the error text.
bool OpenParentFolder(const std::string& root, const std::string& path, bool create,
                      CFolderHandle& folder, std::string& name, std::string& error);
