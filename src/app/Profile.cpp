/*
 * Turns crawl settings into the profile's archive stream and back, in two steps on the way in:
 * ReadProfile fills a separate set of fields, and ApplyProfileSettings then takes them into the
 * current settings, holding numbers to their ranges. Credentials pass through a protected text
 * form in both directions. The stream carries no field names, so WriteProfile and ReadProfile must
 * keep the same fields in the same order and widths.
 */
#include "app/Profile.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "common/Format.h"
#include "common/Log.h"
#include "common/StrUtil.h"
#include "engine/filters/CFilter.h"
#include "platform/Protect.h"
#include "storage/Archive.h"

namespace {

constexpr char kProtectedMark = '~';
// Bits that describe this process, not the user's choices.
constexpr std::uint32_t kRunTimeFlags = FLAG_STOPPING | FLAG_DIALLED;

// True for an empty text as well, which ReadCredentialText relies on. Only the characters are
// checked, not the length or the padding.
bool IsBase64Text(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '/' || c == '=';
    });
}

// Writes exactly one string even when protection fails; leaving it out would shift every later
// field for the reader.
void WriteCredential(CArchiveWriter& ar, const std::string& credential, const char* which) {
    std::string text;
    if (!ProtectCredentialText(credential, text)) {
        LogMessage(StrFormat("Unable to protect the %s: it was not saved in the profile.", which));
        text.clear();
    }
    ar.WriteString(text);
}

}  // namespace

// The cast matters: where char is signed, the bytes of UTF-8 letters are negative and would be
// blanked as controls. Each control becomes one space, so the length stays the same.
std::string WithoutControls(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F')
            c = ' ';
    return text;
}

bool ProtectCredentialText(const std::string& credential, std::string& text) {
    text.clear();
    // An empty credential is a success with nothing to seal; the caller then logs nothing and
    // writes an empty field.
    if (credential.empty())
        return true;
    std::optional<std::string> sealed = protect::Protect(credential);
    if (!sealed)
        return false;
    text = kProtectedMark + Base64Encode(*sealed);
    return true;
}

std::string ReadCredentialText(const std::string& text) {
    if (IsBase64Text(text))
        return text;
    // An empty text has already returned above, so front() has a character to look at.
    if (text.front() != kProtectedMark)
        return {};
    std::optional<std::string> sealed = Base64Decode(std::string_view(text).substr(1));
    if (!sealed)
        return {};
    // A credential that cannot be unsealed reads as empty instead of failing, so the rest of the
    // profile can still be used.
    return protect::Unprotect(*sealed).value_or(std::string());
}

void WriteProfile(const CProfileFields& fields, CArchiveWriter& ar) {
    const CrawlSettings& s = fields.m_settings;
    ar.WriteUInt16(kProfileSchema);
    ar.WriteString(fields.m_strRootUrl);
    ar.WriteString(fields.m_strFilterText);
    // The whole word is written, run-time bits included; ApplyProfileSettings masks them out when
    // the file is taken in.
    ar.WriteUInt32(s.m_flags.Get());
    ar.WriteString(s.m_strUsername);
    ar.WriteString(s.m_strProxyUsername);
    WriteCredential(ar, s.m_strPassword, "credential");
    WriteCredential(ar, s.m_strProxyPassword, "proxy credential");
    ar.WriteInt32(s.m_nThreads);
    ar.WriteString(s.m_strSaveFileTypes);
    ar.WriteInt32(s.m_nMaxTotalTime);
    ar.WriteString(s.m_strSaveDirectory);
    ar.WriteString(s.m_strUserAgent);
    ar.WriteInt32(s.m_nObjectDelay);
    ar.WriteString(s.m_strLogFile);
}

bool ReadProfile(CArchiveReader& ar, CProfileFields& fields) {
    std::uint16_t schema = 0;
    if (!ar.ReadUInt16(schema) || schema != kProfileSchema)
        return false;
    CProfileFields read;
    CrawlSettings& s = read.m_settings;
    std::uint32_t flags = 0;
    std::string credential, proxyCredential;
    // The operands stand in file order, and && evaluates them from left to right and stops at the
    // first that fails. Reordering them would put values into the wrong fields.
    bool ok = ar.ReadString(read.m_strRootUrl) && ar.ReadString(read.m_strFilterText) &&
              ar.ReadUInt32(flags) && ar.ReadString(s.m_strUsername) &&
              ar.ReadString(s.m_strProxyUsername) && ar.ReadString(credential) &&
              ar.ReadString(proxyCredential) && ar.ReadInt32(s.m_nThreads) &&
              ar.ReadString(s.m_strSaveFileTypes) && ar.ReadInt32(s.m_nMaxTotalTime) &&
              ar.ReadString(s.m_strSaveDirectory) && ar.ReadString(s.m_strUserAgent) &&
              ar.ReadInt32(s.m_nObjectDelay) && ar.ReadString(s.m_strLogFile);
    if (!ok)
        return false;
    s.m_flags.Set(flags);
    s.m_strPassword = ReadCredentialText(credential);
    s.m_strProxyPassword = ReadCredentialText(proxyCredential);
    // Reached only after every field was read, so the caller sees either a whole profile or its
    // old fields.
    fields = std::move(read);
    return true;
}

void ApplyProfileSettings(const CrawlSettings& fromFile, CrawlSettings& current) {
    // With a run-time mask of 0011, a file word of 0101 and a current word of 0010 give 0100 |
    // 0010 = 0110.
    current.m_flags.Set((fromFile.m_flags.Get() & ~kRunTimeFlags) |
                        (current.m_flags.Get() & kRunTimeFlags));
    current.m_strUsername = fromFile.m_strUsername;
    current.m_strProxyUsername = fromFile.m_strProxyUsername;
    current.m_strPassword = fromFile.m_strPassword;
    current.m_strProxyPassword = fromFile.m_strProxyPassword;
    // The queue has one slot per thread and the deadline is a 32-bit tick: a file written by
    // hand must not ask for a million threads or a negative delay.
    current.m_nThreads = std::clamp(fromFile.m_nThreads, 1, 30);
    current.m_strSaveFileTypes = fromFile.m_strSaveFileTypes;
    current.m_nMaxTotalTime = std::max(fromFile.m_nMaxTotalTime, 0);
    current.m_strSaveDirectory = fromFile.m_strSaveDirectory;
    current.m_strUserAgent = WithoutControls(fromFile.m_strUserAgent);
    // A delay of -5 becomes 0 and one of 90 becomes 59.
    current.m_nObjectDelay = std::clamp(fromFile.m_nObjectDelay, 0, 59);
    current.m_strLogFile = fromFile.m_strLogFile;
}

std::string FilterTreeToProfileText(const CFilter& root) {
    return root.ToTreeText();
}

// An empty text leaves the root without children, which is a valid choice of no filters. The
// default tree steps in only when a text that is not empty brought no children and the root
// refuses an empty entry. The text is copied first because FromTreeText gets a string it may
// change.
void FilterTreeFromProfileText(CFilter& root, const std::string& text) {
    root.DeleteAllChildren();
    std::string rest = text;
    root.FromTreeText(rest);
    // Filters that cannot read their own entries (the root refuses even its empty one) bring
    // a stored tree back without its filters; a crawl without any would leave the root's
    // server, so the default tree stands in.
    if (root.GetChildCount() == 0 && !text.empty() && !root.FromText(std::string()))
        InstallDefaultFilterTree(root);
}
