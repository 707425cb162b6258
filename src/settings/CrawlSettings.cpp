/*
 * Changes single bits of the Flags word and builds the block of options that a first start, or a
 * settings read that failed, begins with.
 */
#include "settings/CrawlSettings.h"

#include "common/BuildConfig.h"
#include "platform/Shell.h"

void CrawlSettings::SetFlag(std::uint32_t mask, bool on) {
    std::uint32_t value = m_flags.Get();
    m_flags.Set(on ? (value | mask) : (value & ~mask));
}

bool CrawlSettings::ToggleFlag(std::uint32_t mask) {
    m_flags.Set(m_flags.Get() ^ mask);
    return TestFlag(mask);
}

std::string DefaultUserAgent() {
    return std::string("Sitegarner [") + SITEGARNER_CONTACT + "]";
}

std::string DefaultSaveDirectory() {
    return shell::GetDesktopFolder() + "/Garned Sites";
}

// Fields not set here keep the initialisers of the struct, such as 2 threads and kDefaultFlags.
CrawlSettings DefaultSettings() {
    CrawlSettings s;
    s.m_strSaveDirectory = DefaultSaveDirectory();
    s.m_strUserAgent = DefaultUserAgent();
    s.m_strSoundFile = "ping.wav";
    return s;
}
