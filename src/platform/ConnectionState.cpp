/*
 * Keeps the work-offline choice as a small file and works out where cached responses and cookies
 * belong. The choice is read from disk on each query, so a change shows at the next one. The two
 * folder overrides live in memory only, each behind its own lock; while one is empty, its getter
 * asks Qt for the user's standard location and returns an empty string if there is none.
 */
#include "platform/ConnectionState.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include <QStandardPaths>
#include <QString>

#include "platform/RegularFile.h"
#include "platform/SettingsStore.h"

namespace connection {

namespace {

std::mutex g_cacheLock;
std::string g_strCacheFolder;  // empty: the user's own

}  // namespace

std::string GetOfflineStatePath() {
    return store::GetFolder() + "/Sitegarner.offline";
}

bool IsOfflineChosen() {
    int fd = OpenRegularFile(AT_FDCWD, GetOfflineStatePath(), O_RDONLY);
    if (fd < 0)
        return false;
    char text[8] = {};
    ssize_t n = read(fd, text, sizeof text);
    close(fd);
    // An empty file gives n == 0 and a failed read -1; both count as online, like a missing file.
    return n >= 1 && text[0] == '1';
}

bool SetOfflineChosen(bool offline) {
    std::string path = GetOfflineStatePath();
    // Online is stored as the absence of the file, so finding none to remove is success too.
    if (!offline)
        return std::remove(path.c_str()) == 0 || errno == ENOENT;
    std::error_code failed;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), failed);
    // Written under another name and moved into place: a reader sees the old state or the new.
    std::string temporary = path + ".new";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool written = write(fd, "1\n", 2) == 2;
    // close comes first in the expression so that the descriptor is released even after a failed
    // write.
    written = close(fd) == 0 && written;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::string GetCacheFolder() {
    {
        std::lock_guard lock(g_cacheLock);
        if (!g_strCacheFolder.empty())
            return g_strCacheFolder;
    }
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        return {};
    return base.toStdString() + "/Quillfen/Sitegarner/Responses";
}

void SetCacheFolder(const std::string& folder) {
    std::lock_guard lock(g_cacheLock);
    g_strCacheFolder = folder;
    // EntryPath-style joins add their own slash: "/tmp/c//" is kept as "/tmp/c", while "/" alone
    // stays.
    while (g_strCacheFolder.size() > 1 && g_strCacheFolder.back() == '/')
        g_strCacheFolder.pop_back();
}

namespace {
std::mutex g_cookieLock;
std::string g_strCookieFolder;
}  // namespace

std::string GetCookieFilePath() {
    {
        std::lock_guard lock(g_cookieLock);
        if (!g_strCookieFolder.empty())
            return g_strCookieFolder + "/cookies.txt";
    }
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    return base.toStdString() + "/Quillfen/Sitegarner/cookies.txt";
}

void SetCookieFolder(const std::string& folder) {
    std::lock_guard lock(g_cookieLock);
    g_strCookieFolder = folder;
    while (g_strCookieFolder.size() > 1 && g_strCookieFolder.back() == '/')
        g_strCookieFolder.pop_back();
}

}  // namespace connection
