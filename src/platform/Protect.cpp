#include "platform/Protect.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <sodium.h>

#include "platform/RegularFile.h"
#include "platform/SettingsStore.h"

namespace protect {

namespace {

// Holds the key and wipes it when it goes.
struct CKey {
    unsigned char m_bytes[crypto_secretbox_KEYBYTES];
    ~CKey() { sodium_memzero(m_bytes, sizeof m_bytes); }
};

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The key is a few bytes of a regular file: one call moves it whole or the file is unusable.
bool ReadAll(int fd, unsigned char* data, std::size_t size) {
    return read(fd, data, size) == static_cast<ssize_t>(size);
}

bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
    return write(fd, data, size) == static_cast<ssize_t>(size);
}

// false when the file is missing, of the wrong size or unreadable. A key file that others may
// read is tightened to the owner alone.
bool ReadKey(const std::string& path, CKey& key) {
    int fd = OpenRegularFile(AT_FDCWD, path, O_RDONLY);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              info.st_size == static_cast<off_t>(sizeof key.m_bytes);
    if (ok && (info.st_mode & 077) != 0)
        fchmod(fd, S_IRUSR | S_IWUSR);
    ok = ok && ReadAll(fd, key.m_bytes, sizeof key.m_bytes);
    close(fd);
    return ok;
}

// Writes a fresh key under a temporary name and links it into place, so that a reader never
// sees half a key and two processes starting together end up with the same one.
bool CreateKey(const std::string& path, CKey& key) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (error)
            return false;
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    }
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());  // mode 0600
    if (fd < 0)
        return false;
    crypto_secretbox_keygen(key.m_bytes);
    bool written = WriteAll(fd, key.m_bytes, sizeof key.m_bytes) && fsync(fd) == 0;
    close(fd);
    bool linked = written && link(temp.c_str(), path.c_str()) == 0;
    unlink(temp.c_str());
    if (linked)
        return true;
    // Someone else was first: use theirs.
    return ReadKey(path, key);
}

}  // namespace

std::string GetKeyFilePath() {
    return store::GetFolder() + "/Sitegarner.key";
}

std::optional<std::string> Protect(const std::string& plain) {
    if (!SodiumReady())
        return std::nullopt;
    CKey key;
    std::string path = GetKeyFilePath();
    if (!ReadKey(path, key)) {
        // A key file that exists but cannot be used is left for the user to look at: replacing
        // it would lose every secret sealed with it.
        if (access(path.c_str(), F_OK) == 0 || !CreateKey(path, key))
            return std::nullopt;
    }
    std::string sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(),
                       '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), out,
                          key.m_bytes);
    return sealed;
}

std::optional<std::string> Unprotect(const std::string& sealed) {
    if (!SodiumReady())
        return std::nullopt;
    if (sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    CKey key;
    if (!ReadKey(GetKeyFilePath(), key))
        return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
    std::size_t boxSize = sealed.size() - crypto_secretbox_NONCEBYTES;
    std::string plain(boxSize - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   in + crypto_secretbox_NONCEBYTES, boxSize, in,
                                   key.m_bytes) != 0) {
        return std::nullopt;
    }
    return plain;
}

}  // namespace protect
