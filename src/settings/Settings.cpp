/*
 * Moves the options block between memory and the settings store, along with the filter tree,
 * profile lists and the window placement. Loading starts from a block of defaults, lays the stored
 * values over it and hands it to the caller only if no value failed; otherwise the defaults
 * replace both the block and the tree and are saved at once. Saving removes several values instead
 * of writing their default or empty state, which works because loading treats a missing value as
 * the default.
 */
#include "settings/Settings.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "common/Log.h"
#include "common/MessageBox.h"
#include "common/StrUtil.h"
#include "platform/Protect.h"
#include "platform/SettingsStore.h"

namespace {

constexpr const char* kGeneral = "General";

constexpr const char* kReadFailedMessage =
    "An error occurred whilst reading your previous session's settings - this may be due to a "
    "corrupted registry entry. The original Sitegarner defaults will be used instead.";

// Reads "General" values into fields that hold their defaults; a missing value keeps the
// default, a value of the wrong kind marks the whole read as failed.
class CGeneralReader {
public:
    void String(const char* name, std::string& field) {
        // The kind is checked before the value is fetched, because a missing value is normal and a
        // wrong kind is a failure; a plain fetch could not tell the two apart.
        switch (store::GetKind(kGeneral, name)) {
            case store::ValueKind::Missing:
                return;
            case store::ValueKind::String:
                field = store::GetString(kGeneral, name).value_or(field);
                return;
            default:
                m_bFailed = true;
        }
    }

    // A number outside the range is pulled to the nearest limit and is no failure: with limits 1
    // and 30, a stored 99 loads as 30 and -5 as 1.
    void Int(const char* name, int& field, int low, int high) {
        if (store::GetKind(kGeneral, name) == store::ValueKind::Missing)
            return;
        std::optional<int> value = store::GetInt(kGeneral, name);
        // The value exists but gives no integer, so the field keeps its default and the whole load
        // is marked as failed.
        if (!value) {
            m_bFailed = true;
            return;
        }
        field = std::clamp(*value, low, high);
    }

    // Accepts two stored forms and tells them apart by kind alone: text is taken as the credential
    // itself, bytes as its protected form.
    void Credential(const char* name, std::string& field) {
        switch (store::GetKind(kGeneral, name)) {
            case store::ValueKind::Missing:
                return;
            case store::ValueKind::String:
                // The older unprotected form: used as it is, protected at the next save.
                field = store::GetString(kGeneral, name).value_or(std::string());
                return;
            case store::ValueKind::Bytes:
                // Bytes that cannot be unprotected give an empty credential without setting
                // m_bFailed, so one lost password does not reset all the other settings.
                field = protect::Unprotect(store::GetBytes(kGeneral, name).value_or(std::string()))
                            .value_or(std::string());
                return;
            default:
                m_bFailed = true;
        }
    }

    // A stored text replaces the whole word; it is not merged with the default bits. An empty text
    // leaves the defaults in place, whereas parsing it would give 0 and clear every flag.
    void Flags(CFlagsWord& flags) {
        std::string text;
        switch (store::GetKind(kGeneral, "Flags")) {
            case store::ValueKind::Missing:
                return;
            case store::ValueKind::String:
                text = store::GetString(kGeneral, "Flags").value_or(std::string());
                if (!text.empty())
                    flags.Set(ParseFlagsText(text));
                return;
            default:
                m_bFailed = true;
        }
    }

    bool Failed() const { return m_bFailed; }
    // For a failure that shows in no single value, such as a store that cannot be read.
    void Fail() { m_bFailed = true; }

private:
    // Once set it stays set. Later reads still run, and LoadSettings looks at the result after the
    // last one.
    bool m_bFailed = false;
};

void WriteCredential(const char* name, const std::string& value) {
    // Removing the value keeps a password the user has cleared from coming back at the next load.
    if (value.empty()) {
        store::Remove(kGeneral, name);
        return;
    }
    std::optional<std::string> sealed = protect::Protect(value);
    if (!sealed) {
        // Never fall back to the clear text; an older clear copy goes too.
        store::Remove(kGeneral, name);
        LogMessage(StrFormat("Unable to protect the stored \"%s\" value: it was not saved.", name));
        return;
    }
    // Writing bytes, not text, is what makes the Credential reader unprotect the value when it is
    // loaded again.
    store::SetBytes(kGeneral, name, *sealed);
}

}  // namespace

// The word was written with "%ld" of a 32-bit long and is read back with strtol: leading
// digits with a sign, the rest ignored, out-of-range text saturating at the 32-bit limits.
std::uint32_t ParseFlagsText(const std::string& text) {
    // Parsed in 64 bits and then clamped, so the limits are the same whatever the width of long:
    // "4294967295" becomes 0x7FFFFFFF and "-1" becomes 0xFFFFFFFF. Text without leading digits
    // gives 0.
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    value = std::clamp<long long>(value, INT32_MIN, INT32_MAX);
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
}

bool LoadSettings(CrawlSettings& settings, IStoredFilterTree& filters, IMessageSink* sink) {
    // Values are read into a local copy, so the caller's block never holds a half-read mixture.
    CrawlSettings loaded = DefaultSettings();
    CGeneralReader reader;
    if (!store::IsReadable())
        reader.Fail();
    reader.String("Save Directory", loaded.m_strSaveDirectory);
    reader.String("User Agent", loaded.m_strUserAgent);
    reader.String("Save File Types", loaded.m_strSaveFileTypes);
    reader.Int("Threads", loaded.m_nThreads, 1, 30);
    reader.Int("Object Delay", loaded.m_nObjectDelay, 0, 59);
    reader.Int("Max Total Time", loaded.m_nMaxTotalTime, 0, INT32_MAX);
    reader.Int("Max Object Size", loaded.m_nMaxObjectSize, 0, INT32_MAX);
    reader.Int("Max Page Links", loaded.m_nMaxPageLinks, 0, INT32_MAX);
    reader.String("Username", loaded.m_strUsername);
    reader.Credential("Password", loaded.m_strPassword);
    reader.String("Proxy Username", loaded.m_strProxyUsername);
    reader.Credential("Proxy Password", loaded.m_strProxyPassword);
    reader.String("Proxy Server", loaded.m_strProxyServer);
    reader.Int("Proxy Port", loaded.m_nProxyPort, 0, 65535);
    reader.String("Log File", loaded.m_strLogFile);
    reader.Flags(loaded.m_flags);
    reader.String("Sound File", loaded.m_strSoundFile);
    reader.String("Last Filter", loaded.m_strLastFilter);
    reader.String("WARC File", loaded.m_strWarcFile);
    reader.String("Update Server", loaded.m_strUpdateServer);
    reader.String("Home Page", loaded.m_strHomePage);
    // The switch passes through an int seeded with its default, so a missing value changes
    // nothing, and the clamp turns a stored 7 into 1.
    int followStyles = loaded.m_bFollowStyles ? 1 : 0;
    reader.Int("Follow Style Sheets", followStyles, 0, 1);
    loaded.m_bFollowStyles = followStyles != 0;
    reader.String("Cookie File", loaded.m_strCookieFile);
    int sitemaps = loaded.m_bSitemaps ? 1 : 0;
    reader.Int("Sitemaps", sitemaps, 0, 1);
    loaded.m_bSitemaps = sitemaps != 0;
    // A filter tree that reads only in part keeps what it read, and the other settings stay:
    // the rest of the store is no more damaged for it.
    std::string leftOut;
    // The test for failure comes first, so the tree is not touched by a read that is about to be
    // discarded.
    if (!reader.Failed() && !filters.ReadStoredText(loaded.m_strLastFilter, leftOut))
        LogMessage(
            StrFormat("The stored filter tree could be read only in part; this was left "
                      "out: %s",
                      Truncate(leftOut, 200).c_str()));

    if (reader.Failed()) {
        if (sink)
            sink->MessageBox(kReadFailedMessage,
                             MessageBoxType::MB_OK | MessageBoxType::MB_ICONINFORMATION);
        // Built afresh, because loaded may already hold values read before the failure.
        settings = DefaultSettings();
        // The tree must be reset before the save below, which writes the tree's own text as "Last
        // Filter".
        filters.FromStoredText(std::string());
        SaveSettings(settings, filters);
    } else {
        settings = loaded;
    }
    // Tests the block finally chosen, so after a failed load the switch follows the default flags,
    // in which this bit is clear.
    SetShowInformation(settings.TestFlag(FLAG_SHOW_INFO));
    return !reader.Failed();
}

void SaveSettings(const CrawlSettings& settings, const IStoredFilterTree& filters) {
    // The cast to a signed 32-bit number matters where long has 64 bits: a word of 0x80000000 is
    // written as "-2147483648" and reads back unchanged, while "2147483648" would be clamped to
    // 0x7FFFFFFF and lose the top bit.
    WriteGeneralString(
        "Flags",
        StrFormat("%ld", static_cast<long>(static_cast<std::int32_t>(settings.m_flags.Get()))));
    WriteGeneralInt("Threads", settings.m_nThreads);
    WriteGeneralInt("Max Total Time", settings.m_nMaxTotalTime);
    WriteGeneralInt("Object Delay", settings.m_nObjectDelay);
    // Written only when set: a store that never had a limit stays as it was.
    if (settings.m_nMaxObjectSize > 0)
        WriteGeneralInt("Max Object Size", settings.m_nMaxObjectSize);
    else
        store::Remove(kGeneral, "Max Object Size");
    // Compared with the default and not with 0, since 0 means no limit here and has to be stored
    // to survive a reload.
    if (settings.m_nMaxPageLinks != kDefaultMaxPageLinks)
        WriteGeneralInt("Max Page Links", settings.m_nMaxPageLinks);
    else
        store::Remove(kGeneral, "Max Page Links");
    WriteGeneralString("Username", settings.m_strUsername);
    WriteCredential("Password", settings.m_strPassword);
    WriteGeneralString("Proxy Username", settings.m_strProxyUsername);
    WriteCredential("Proxy Password", settings.m_strProxyPassword);
    WriteGeneralString("Proxy Server", settings.m_strProxyServer);
    if (settings.m_nProxyPort > 0)
        WriteGeneralInt("Proxy Port", settings.m_nProxyPort);
    else
        store::Remove(kGeneral, "Proxy Port");
    WriteGeneralString("Save Directory", settings.m_strSaveDirectory);
    WriteGeneralString("User Agent", settings.m_strUserAgent);
    WriteGeneralString("Save File Types", settings.m_strSaveFileTypes);
    WriteGeneralString("Log File", settings.m_strLogFile);
    // The text comes from the live tree; settings.m_strLastFilter is not consulted.
    WriteGeneralString("Last Filter", filters.ToStoredText(settings));
    WriteGeneralString("Sound File", settings.m_strSoundFile);
    WriteGeneralString("WARC File", settings.m_strWarcFile);
    // Written in both states because the default is on: a missing value would load as true.
    WriteGeneralInt("Follow Style Sheets", settings.m_bFollowStyles ? 1 : 0);
    WriteGeneralString("Cookie File", settings.m_strCookieFile);
    // The default is off, so a missing value already stands for false.
    if (settings.m_bSitemaps)
        WriteGeneralInt("Sitemaps", 1);
    else
        store::Remove(kGeneral, "Sitemaps");
    // Stored only when set apart from the build's defaults, so a later build's defaults apply.
    CrawlSettings defaults = DefaultSettings();
    // The empty string makes WriteGeneralString remove the value, and the next load then keeps the
    // default of the running build.
    WriteGeneralString("Update Server", settings.m_strUpdateServer == defaults.m_strUpdateServer
                                            ? std::string()
                                            : settings.m_strUpdateServer);
    WriteGeneralString("Home Page", settings.m_strHomePage == defaults.m_strHomePage
                                        ? std::string()
                                        : settings.m_strHomePage);
}

void WriteGeneralString(const char* name, const std::string& value) {
    if (value.empty())
        store::Remove(kGeneral, name);
    else
        store::SetString(kGeneral, name, value);
}

void WriteGeneralInt(const char* name, int value) {
    store::SetInt(kGeneral, name, value);
}

// Must run before LoadSettings if the old values are not to be loaded first.
bool ClearOldSettings() {
    std::optional<int> shown = store::GetInt(kGeneral, "Shown Disclaimer");
    if (!shown)
        return false;
    // Only the low 16 bits count, read as signed: 66136 (65536 + 600) is taken as 600 and clears
    // the store, and 65535 is taken as -1, which does so too.
    auto version = static_cast<std::int16_t>(static_cast<std::uint16_t>(*shown & 0xFFFF));
    if (version == 0 || version >= 700)
        return false;
    store::RemoveSection("");
    return true;
}

void WriteProfileList(const std::string& section, const std::vector<std::string>& list) {
    if (section.empty())
        return;
    if (list.empty()) {
        DeleteRegistryTree(section);
        return;
    }
    // The name is the position in the list, so skipped entries leave gaps: "a", "", "c" writes
    // values "0" and "2", and an older "1" stays as it was.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!list[i].empty())
            store::SetString(section, std::to_string(i), list[i]);
}

void ReadProfileSection(const std::string& section, std::vector<std::string>* names,
                        std::vector<std::string>* data) {
    // Either pointer may be null. Clearing comes before the early return, so a missing section
    // yields empty lists and not the caller's old contents.
    if (names)
        names->clear();
    if (data)
        data->clear();
    if (section.empty() || !store::SectionExists(section))
        return;
    // Both lists grow in the same step, so names and data at the same index belong together.
    for (auto& [name, value] : store::ListValues(section)) {
        if (names)
            names->push_back(name);
        if (data)
            data->push_back(value);
    }
}

int DeleteRegistryTree(const std::string& section) {
    constexpr int kBadKey = 1010, kNotFound = 2, kAccessDenied = 5;
    // Checked first because RemoveSection takes an empty name as the whole store, as
    // ClearOldSettings uses it.
    if (section.empty())
        return kBadKey;
    if (!store::SectionExists(section))
        return kNotFound;
    if (!store::IsWritable())
        return kAccessDenied;
    store::RemoveSection(section);
    // Looks again after the removal, so a section that is still there is reported as access
    // denied.
    return store::SectionExists(section) ? kAccessDenied : 0;
}

bool SaveWindowPlacement(const CWindowPlacement& placement) {
    // A placement that is not valid leaves the one stored earlier in place.
    if (!placement.m_bValid)
        return false;
    store::SetString("Window", "Position", placement.ToText());
    return true;
}

bool RestoreWindowPlacement(CWindowPlacement& placement) {
    std::optional<std::string> text = store::GetString("Window", "Position");
    if (!text || text->empty())
        return false;
    // Parsed into a temporary, so the caller's placement changes only when the whole text is
    // valid.
    CWindowPlacement stored = CWindowPlacement::FromText(*text);
    if (!stored.m_bValid)
        return false;
    placement = stored;
    return true;
}

std::string ProxyAddress(const CrawlSettings& settings) {
    if (settings.m_strProxyServer.empty())
        return {};
    // With port 0 the host goes out alone; host "proxy" with port 8080 gives "proxy:8080".
    if (settings.m_nProxyPort <= 0)
        return settings.m_strProxyServer;
    return settings.m_strProxyServer + ":" + std::to_string(settings.m_nProxyPort);
}

std::string SystemProxy() {
    // The order is the precedence, and a variable that is set but empty is passed over in favour
    // of the next.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"})
        if (const char* value = std::getenv(name); value && *value)
            return value;
    return {};
}
