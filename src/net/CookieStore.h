#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "net/CookieFile.h"

// The cookies of one crawl: what servers set, sent back by the cookie rules of the transfer
// library, shared by every session of the crawl. The sessions hand the store to the library,
// which takes the store's locks around each use of the cookies.
// Thread rules: every member may be called from any thread; the library's own data is guarded
// by m_locks (one lock per kind of shared data), the helper handle by m_helperLock.
class CCookieStore {
public:
    CCookieStore();
    ~CCookieStore();
    CCookieStore(const CCookieStore&) = delete;
    CCookieStore& operator=(const CCookieStore&) = delete;

    // The library's share handle the sessions attach to (null when it could not be made).
    void* Handle() const { return m_pShare; }
    // Adds the entries (a cookie of the same domain, path and name replaces the earlier one).
    void Add(const std::vector<CCookieEntry>& entries);
    // Every cookie held now, sessions' cookies included, expired ones left out.
    std::vector<CCookieEntry> Entries();
    void Clear();

    // The library's lock for one kind of its shared data.
    std::mutex& LockOf(int data) {
        return m_locks[static_cast<std::size_t>(data) % m_locks.size()];
    }

private:
    void* m_pShare = nullptr;
    std::array<std::mutex, 16> m_locks;
    std::mutex m_helperLock;
    void* m_pHelper = nullptr;  // an easy handle on the share: loads and lists cookies
};

// What reading a cookies.txt file gave.
struct CCookieFileRead {
    bool m_bOpened = false;
    std::string m_strError;  // why it could not be read
    CCookieFileReader m_reader;
};

// Reads a cookies.txt file: opened without blocking and only when it is a regular file
// (followSymlinks false: a link is refused too), read up to the reader's bounds.
CCookieFileRead ReadCookieFile(const std::string& path, bool followSymlinks);

// Writes the cookies that outlive the session (those with an expiry) to path, readable by the
// user alone (0600, its folder 0700 when made), replacing the file in one step. False with a
// reason when it could not be written.
bool WriteCookieFile(const std::string& path, const std::vector<CCookieEntry>& entries,
                     std::string& error);
