// The URL profile reader on any bytes: it reads within what the stream holds, and a profile it
// accepts, written and read back, is the same profile.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/Profile.h"
#include "fuzz/FuzzSupport.h"
#include "platform/SettingsStore.h"
#include "storage/Archive.h"

namespace {

// Credentials are sealed with a key of the settings folder: a private one for this run, set
// on the first input (the store's own state is made only when the program starts).
bool UsePrivateStore() {
    static const bool done = [] {
        static char folder[] = "/tmp/sitegarner-fuzz-profile-XXXXXX";
        if (!mkdtemp(folder))
            return false;
        store::SetFolder(folder);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
        return true;
    }();
    return done;
}

bool Same(const CProfileFields& a, const CProfileFields& b) {
    const CrawlSettings& x = a.m_settings;
    const CrawlSettings& y = b.m_settings;
    return a.m_strRootUrl == b.m_strRootUrl && a.m_strFilterText == b.m_strFilterText &&
           x.m_flags.Get() == y.m_flags.Get() && x.m_strUsername == y.m_strUsername &&
           x.m_strProxyUsername == y.m_strProxyUsername && x.m_strPassword == y.m_strPassword &&
           x.m_strProxyPassword == y.m_strProxyPassword && x.m_nThreads == y.m_nThreads &&
           x.m_strSaveFileTypes == y.m_strSaveFileTypes && x.m_nMaxTotalTime == y.m_nMaxTotalTime &&
           x.m_strSaveDirectory == y.m_strSaveDirectory && x.m_strUserAgent == y.m_strUserAgent &&
           x.m_nObjectDelay == y.m_nObjectDelay && x.m_strLogFile == y.m_strLogFile;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FUZZ_CHECK(UsePrivateStore(), "no private settings folder");
    CArchiveReader reader(std::string_view(reinterpret_cast<const char*>(data), size));
    CProfileFields read;
    if (!ReadProfile(reader, read))
        return 0;
    CArchiveWriter writer;
    WriteProfile(read, writer);
    CArchiveReader again(writer.Data());
    CProfileFields back;
    FUZZ_CHECK(ReadProfile(again, back), "a written profile did not read back");
    FUZZ_CHECK(again.Remaining() == 0, "bytes after the last field");
    FUZZ_CHECK(Same(read, back), read.m_strRootUrl);
    return 0;
}
