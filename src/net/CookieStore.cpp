/*
 * Keeps cookies in a libcurl share and moves them to and from cookies.txt files. The store has no
 * cookie list of its own: a helper easy handle attached to the share loads, lists and clears what
 * the share holds, passing each cookie as one line of text. libcurl calls back into the store for
 * a mutex whenever it touches the shared data. The two file functions work without a store: one
 * feeds a file's bytes to a reader, the other writes entries such as Entries returns.
 */
#include "net/CookieStore.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/RegularFile.h"

namespace {

void GlobalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The access kind is ignored, so readers exclude each other too. Unlocking needs no record of how
// the lock was taken.
void LockShared(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<CCookieStore*>(user)->LockOf(static_cast<int>(data)).lock();
}

void UnlockShared(CURL*, curl_lock_data data, void* user) {
    static_cast<CCookieStore*>(user)->LockOf(static_cast<int>(data)).unlock();
}

}  // namespace

// LockOf wraps its index by the array size, so with more kinds than mutexes two kinds would share
// one, and a thread holding both would block itself.
static_assert(CURL_LOCK_DATA_LAST <= 16, "one lock per kind of shared data");

// The share keeps this as callback data, so the object must stay at its address. If the share or
// the helper cannot be made, its pointer stays null and Add, Entries and Clear do nothing.
CCookieStore::CCookieStore() {
    GlobalInitOnce();
    CURLSH* share = curl_share_init();
    if (!share)
        return;
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &LockShared);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &UnlockShared);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    m_pShare = share;
    CURL* helper = curl_easy_init();
    if (helper)
        curl_easy_setopt(helper, CURLOPT_SHARE, share);
    m_pHelper = helper;
}

CCookieStore::~CCookieStore() {
    // The helper goes first: a share still in use cannot be cleaned up.
    if (m_pHelper)
        curl_easy_cleanup(static_cast<CURL*>(m_pHelper));
    if (m_pShare)
        curl_share_cleanup(static_cast<CURLSH*>(m_pShare));
}

// An easy handle may serve only one thread at a time, hence m_helperLock. libcurl takes its own
// lock from m_locks inside the call, so the order is helper lock first.
void CCookieStore::Add(const std::vector<CCookieEntry>& entries) {
    std::lock_guard lock(m_helperLock);
    if (!m_pHelper)
        return;
    for (const CCookieEntry& entry : entries)
        curl_easy_setopt(static_cast<CURL*>(m_pHelper), CURLOPT_COOKIELIST, entry.ToLine().c_str());
}

std::vector<CCookieEntry> CCookieStore::Entries() {
    std::vector<CCookieEntry> entries;
    std::lock_guard lock(m_helperLock);
    if (!m_pHelper)
        return entries;
    curl_slist* list = nullptr;
    curl_easy_getinfo(static_cast<CURL*>(m_pHelper), CURLINFO_COOKIELIST, &list);
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    for (curl_slist* item = list; item; item = item->next) {
        CCookieEntry entry;
        const char* reason = nullptr;
        // Expiry 0 marks a session cookie and is kept. With now at 1000, an expiry of 1000 is
        // dropped and 1001 stays.
        if (item->data && ParseCookieLine(item->data, entry, reason) &&
            (entry.m_nExpires == 0 || entry.m_nExpires > now))
            entries.push_back(std::move(entry));
    }
    curl_slist_free_all(list);
    return entries;
}

void CCookieStore::Clear() {
    std::lock_guard lock(m_helperLock);
    if (m_pHelper)
        curl_easy_setopt(static_cast<CURL*>(m_pHelper), CURLOPT_COOKIELIST, "ALL");
}

CCookieFileRead ReadCookieFile(const std::string& path, bool followSymlinks) {
    CCookieFileRead result;
    RegularFileOpen how;
    int fd = OpenRegularFile(AT_FDCWD, path, O_RDONLY, 0, &how, followSymlinks);
    if (fd < 0) {
        result.m_strError =
            how == RegularFileOpen::NotAFile ? "not a regular file" : std::strerror(errno);
        return result;
    }
    struct stat info {};
    // Checks the descriptor itself, so the answer holds for the very file that is read below.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        result.m_strError = "not a regular file";
        return result;
    }
    result.m_bOpened = true;
    char block[16384];
    for (;;) {
        ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                result.m_strError = std::strerror(errno);
            break;
        }
        // A false return from Feed ends the reading early without setting an error. A failed read
        // does set m_strError, but m_bOpened stays true and what was fed before is kept.
        if (!result.m_reader.Feed(std::string_view(block, static_cast<std::size_t>(n))))
            break;
    }
    ::close(fd);
    result.m_reader.Finish();
    return result;
}

bool WriteCookieFile(const std::string& path, const std::vector<CCookieEntry>& entries,
                     std::string& error) {
    namespace fs = std::filesystem;
    fs::path folder = fs::path(path).parent_path();
    std::error_code failed;
    // An existing folder keeps its permissions. A failure to create one is not reported here; the
    // open below then fails and gives the reason.
    if (!folder.empty() && !fs::is_directory(folder, failed)) {
        fs::create_directories(folder, failed);
        ::chmod(folder.c_str(), 0700);
    }
    std::string text =
        "# Cookies kept between runs of Sitegarner (the cookies.txt form). Delete the file to "
        "forget them.\n";
    for (const CCookieEntry& entry : entries)
        if (entry.m_nExpires != 0)
            text += entry.ToLine() + "\n";
    // The temporary file sits beside the target, so the rename stays within one file system and
    // can replace the old file atomically.
    std::string temporary = path + ".new";
    ::unlink(temporary.c_str());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    std::size_t written = 0;
    // A write may take only part: if 60 of 100 bytes go out, the next call starts at byte 60 with
    // 40 left.
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = std::strerror(errno);
            ::close(fd);
            ::unlink(temporary.c_str());
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    // Closing can report a delayed write error. The rename is then skipped and the old file stays
    // as it was.
    if (::close(fd) != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}
