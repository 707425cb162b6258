/*
 * Changes option bits atomically, converts the object size limit to bytes, and builds the default
 * block from build constants and the desktop folder.
 */
#include "settings/CrawlSettings.h"

#include "common/BuildConfig.h"
#include "platform/Shell.h"

void CrawlSettings::SetFlag(std::uint32_t mask, bool on) {
    if (on)
        m_flags.SetBits(mask);
    else
        m_flags.ClearBits(mask);
}

bool CrawlSettings::ToggleFlag(std::uint32_t mask) {
    // ToggleBits returns the old word, so the XOR recovers the new state: old 0x80 with mask 0x80
    // gives 0, hence false.
    return ((m_flags.ToggleBits(mask) ^ mask) & mask) != 0;
}

std::uint64_t CrawlSettings::MaxObjectBytes() const {
    // Widened before multiplying, since 4194304 Kb is already 2^32 bytes.
    return m_nMaxObjectSize > 0 ? static_cast<std::uint64_t>(m_nMaxObjectSize) * 1024 : 0;
}

std::string DefaultUserAgent() {
    return std::string("Sitegarner [") + SITEGARNER_CONTACT + "]";
}

std::string DefaultSaveDirectory() {
    return shell::GetDesktopFolder() + "/Garned Sites";
}

CrawlSettings DefaultSettings() {
    CrawlSettings s;
    s.m_strSaveDirectory = DefaultSaveDirectory();
    s.m_strUserAgent = DefaultUserAgent();
    s.m_strSoundFile = "ping.wav";
    s.m_strUpdateServer = SITEGARNER_UPDATE_SERVER;
    s.m_strHomePage = SITEGARNER_HOME_PAGE;
    return s;
}
