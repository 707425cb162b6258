#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// Bits of the Flags word. Bits not listed are never tested and stay clear.
inline constexpr std::uint32_t FLAG_CHECK_VERSION =
    0x1;                                              // check for a new version during downloads
inline constexpr std::uint32_t FLAG_SHOW_INFO = 0x2;  // show information log entries
inline constexpr std::uint32_t FLAG_FULL_PATHS =
    0x4;  // mirror the servers' folders below the save folder
inline constexpr std::uint32_t FLAG_SAVE_LOCAL = 0x8;  // save copies of downloaded files locally
inline constexpr std::uint32_t FLAG_SAVE_ALL_TYPES =
    0x10;  // "Save All Types" (stored, not consulted by crawls)
inline constexpr std::uint32_t FLAG_DIALLED =
    0x20;  // run-time: the program dialled the connection itself
inline constexpr std::uint32_t FLAG_SHOW_TITLES =
    0x40;                                             // link views show titles instead of addresses
inline constexpr std::uint32_t FLAG_SHOW_ALL = 0x80;  // link views show refused links too
inline constexpr std::uint32_t FLAG_MAX_TIME = 0x200;  // apply the maximum total download time
inline constexpr std::uint32_t FLAG_PROMPT_PASSWORD =
    0x400;  // ask for a password when credentials are refused
inline constexpr std::uint32_t FLAG_CACHE_WRITE =
    0x800;  // let the HTTP layer write the system cache
inline constexpr std::uint32_t FLAG_REMOVE_TAGS = 0x1000;  // save pages as their text only
inline constexpr std::uint32_t FLAG_AUTO_HANGUP =
    0x2000;                                              // disconnect the modem after the download
inline constexpr std::uint32_t FLAG_AUTO_DIAL = 0x4000;  // dial the modem when needed
inline constexpr std::uint32_t FLAG_ADJUST_LINKS = 0x8000;  // rewrite links for local browsing
inline constexpr std::uint32_t FLAG_STOPPING = 0x10000;  // run-time: the download is being stopped
inline constexpr std::uint32_t FLAG_RESUME = 0x20000;    // resume partially downloaded local files
inline constexpr std::uint32_t FLAG_PLAY_SOUND =
    0x40000;  // play the sound file when a download completes
inline constexpr std::uint32_t FLAG_TRAY = 0x80000;  // minimise to the system tray
inline constexpr std::uint32_t FLAG_RESTORE_WINDOW =
    0x100000;  // restore the window when a download completes
inline constexpr std::uint32_t FLAG_ANIMATE_TRAY =
    0x200000;  // animate the tray icon while downloading
inline constexpr std::uint32_t FLAG_FINISH_FILES =
    0x400000;  // let files in progress finish on Stop

inline constexpr std::uint32_t kDefaultFlags = 0x7AC4DD;  // 8045789

// More than any real index page names; far less than a page built to exhaust memory.
inline constexpr int kDefaultMaxPageLinks = 100000;

// The Flags word. Read by download threads without a lock and changed by the interface thread
// (and by a worker that finds a server unreachable), so every access is atomic.
class CFlagsWord {
public:
    CFlagsWord(std::uint32_t value = kDefaultFlags) : m_value(value) {}
    CFlagsWord(const CFlagsWord& other) : m_value(other.Get()) {}
    CFlagsWord& operator=(const CFlagsWord& other) {
        Set(other.Get());
        return *this;
    }

    std::uint32_t Get() const { return m_value.load(std::memory_order_acquire); }
    void Set(std::uint32_t value) { m_value.store(value, std::memory_order_release); }
    // Each changes the bits of mask in one atomic step, so changes of other bits made by other
    // threads at the same time are kept. Return the word as it was before.
    std::uint32_t SetBits(std::uint32_t mask) { return m_value.fetch_or(mask); }
    std::uint32_t ClearBits(std::uint32_t mask) { return m_value.fetch_and(~mask); }
    std::uint32_t ToggleBits(std::uint32_t mask) { return m_value.fetch_xor(mask); }

private:
    std::atomic<std::uint32_t> m_value;
};

// The options block. Copied into and out of profiles; edited by the options dialog only while
// no crawl runs, so download threads read it without a lock (the Flags word excepted).
struct CrawlSettings {
    std::string m_strSaveDirectory;
    std::string m_strUserAgent;
    std::string m_strSaveFileTypes;
    int m_nThreads = 2;
    int m_nObjectDelay = 0;
    int m_nMaxTotalTime = 1800;
    // Largest object a crawl takes, in Kb (1024 bytes); 0: no limit. A larger one fails.
    int m_nMaxObjectSize = 0;
    // Most links taken from one page or style sheet; its further references are left as the
    // page wrote them and not followed. 0: no limit. Bounds what one page can make a crawl hold.
    int m_nMaxPageLinks = kDefaultMaxPageLinks;
    std::string m_strUsername;
    std::string m_strPassword;  // Base64 of "user:password", as the Authorization header sends it
    std::string m_strProxyUsername;
    std::string m_strProxyPassword;  // Base64 of "user:password" for the proxy
    // The proxy server the requests go through, and its port (0: the scheme's). Empty: the
    // system's, which the http_proxy and https_proxy variables of the environment name.
    std::string m_strProxyServer;
    int m_nProxyPort = 0;
    std::string m_strLogFile;
    CFlagsWord m_flags;
    // "Follow style sheets and image sets": fetch and rewrite what style sheets, <style>
    // elements and style attributes name (@import, url()), srcset and data-src addresses.
    bool m_bFollowStyles = true;
    std::string m_strSoundFile;
    // A cookies.txt file (as browsers' export add-ons write it) whose cookies every crawl
    // starts with, for sites behind a login; empty: none.
    std::string m_strCookieFile;
    // Take the addresses of the root server's sitemaps (named by robots.txt, and
    // /sitemap.xml) as links of the root.
    bool m_bSitemaps = false;
    std::string m_strLastFilter;
    // Base name of the WARC archive of every run (NAME gives NAME.warc.gz and NAME.cdxj; a
    // relative name lies in the save folder); empty: no archive.
    std::string m_strWarcFile;
    // Where the new-version check asks ("host" or "host:port", plain HTTP; empty: no check) and
    // the home page the notice points to. Settings of the program, never taken from profiles.
    std::string m_strUpdateServer;
    std::string m_strHomePage;

    // Whether any bit of mask is set.
    bool TestFlag(std::uint32_t mask) const { return (m_flags.Get() & mask) != 0; }
    void SetFlag(std::uint32_t mask, bool on);
    // Inverts the bits of mask; returns whether they are now set.
    bool ToggleFlag(std::uint32_t mask);
    // The largest object in bytes; 0: no limit.
    std::uint64_t MaxObjectBytes() const;
};

// The block with the defaults a first start shows: the save folder below the desktop, the
// user agent with the build's contact address, the sound file, the build's update server
// (none unless the build names one) and home page.
CrawlSettings DefaultSettings();
// "Sitegarner [<contact address of the build>]".
std::string DefaultUserAgent();
// The desktop folder (else the home folder) followed by "/Garned Sites".
std::string DefaultSaveDirectory();
