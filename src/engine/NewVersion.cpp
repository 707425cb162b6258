#include "engine/NewVersion.h"

#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>

#include "common/FileTime.h"
#include "common/Format.h"
#include "common/Log.h"
#include "common/StrUtil.h"
#include "common/Version.h"
#include "engine/CCrawlEngine.h"
#include "engine/ICrawlSink.h"
#include "net/Internet.h"
#include "platform/LocalDate.h"
#include "platform/SettingsStore.h"
#include "settings/Settings.h"
#include "url/UrlUtil.h"

namespace {

constexpr const char* kGeneral = "General";
// The line is shown in a title and stored: a server cannot make it longer than this.
constexpr std::size_t kMaxVersionLine = 100;

// "host", "host:port" or "[v6 address]:port"; false for a port that is no number from 1.
bool SplitServer(const std::string& text, std::string& host, std::uint16_t& port) {
    std::string server = TrimWhite(text);
    port = 80;
    std::size_t colon = std::string::npos;
    if (!server.empty() && server.front() == '[') {
        std::size_t close = server.find(']');
        if (close == std::string::npos)
            return false;
        host = server.substr(1, close - 1);
        if (close + 1 < server.size()) {
            if (server[close + 1] != ':')
                return false;
            colon = close + 1;
        }
    } else {
        colon = server.find(':');
        host = server.substr(0, colon);
    }
    if (colon != std::string::npos) {
        std::string_view digits = std::string_view(server).substr(colon + 1);
        unsigned value = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error != std::errc() || end != digits.data() + digits.size() || value == 0 ||
            value > 65535)
            return false;
        port = static_cast<std::uint16_t>(value);
    }
    return !host.empty();
}

// The first line as it may be shown: control characters become spaces, and it is cut short.
std::string ShownLine(const std::string& line) {
    std::string out;
    for (char c : line) {
        auto u = static_cast<unsigned char>(c);
        out += u < 0x20 || u == 0x7F ? ' ' : c;
    }
    return Truncate(TrimWhite(out), kMaxVersionLine);
}

FileTime ParseStoredTime(const std::string& text) {
    std::optional<std::int64_t> ms = dates::ParseLocalDateTimeText(text);
    if (!ms)
        return 0;
    std::int64_t seconds = *ms / 1000 - (*ms % 1000 < 0 ? 1 : 0);
    return FileTimeFromUnix(seconds);
}

std::string StoredTimeText(FileTime ft) {
    if (ft == 0)
        return {};
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    UnixFromFileTime(ft, seconds, nanoseconds);
    return dates::LocalDateTimeText(seconds * 1000 + nanoseconds / 1000000);
}

}  // namespace

bool CheckForNewVersion(CCrawlEngine& engine, CInternetSession* session,
                        const std::string& linkUrl) {
    if (!session || !engine.TakeVersionCheck())
        return true;
    CrawlSettings& settings = engine.Settings();
    if (engine.IsWorkingOffline() || session->IsOffline() || !settings.TestFlag(FLAG_CHECK_VERSION))
        return true;
    // Nowhere to ask: this build and this user name no update server.
    if (TrimWhite(settings.m_strUpdateServer).empty())
        return true;

    SetThreadStatus("Checking for new Sitegarner version");
    std::string stored = store::GetString(kGeneral, "Last Version Change").value_or(std::string());
    const FileTime storedTime = stored.empty() ? 0 : ParseStoredTime(stored);
    FileTime changed = storedTime;

    bool done = false;
    std::unique_ptr<CHttpConnection> connection;
    std::unique_ptr<CHttpFile> request;
    try {
        std::string host;
        std::uint16_t port = 80;
        if (SplitServer(settings.m_strUpdateServer, host, port)) {
            connection = session->GetHttpConnection(host, port, false);
            std::uint32_t flags = INTERNET_FLAGS_DOWNLOAD;
            if (!settings.TestFlag(FLAG_CACHE_WRITE))
                flags |= INTERNET_FLAG_NO_CACHE_WRITE;
            request = connection->OpenRequest("GET", kVersionObject, RefererOf(linkUrl), flags);
            // A stored time that no longer reads (the locale changed) asks unconditionally.
            if (changed != 0) {
                std::string condition;
                AppendIfModifiedSince(DateFromFileTime(changed), condition);
                request->AddRequestHeaders(condition);
            }
            if (request->SendRequest() && request->QueryStatusCode() == 200) {
                done = true;
                FileTime lastModified = 0;
                if (request->QueryLastModified(lastModified))
                    changed = lastModified;
                std::string line;
                request->ReadString(line);
                line = ShownLine(line);
                double offered = LeadingDecimal(line);
                double known = LeadingDecimal(
                    store::GetString(kGeneral, "Last New Version").value_or(std::string()));
                if (known == 0)
                    known = GetProgramVersion();
                if (offered > known) {
                    // Written before the notice, so the same version is announced only once.
                    WriteGeneralString("Last New Version", line);
                    ICrawlSink* sink = engine.GetSink();
                    if (sink && sink->ShowNewVersion(line, settings.m_strHomePage)) {
                        settings.SetFlag(FLAG_CHECK_VERSION, false);
                        WriteGeneralInt("Notify", 0);
                    }
                }
            }
        }
    } catch (...) {
        // An exception of the Internet calls ends the check as a failed one.
    }
    try {
        if (request)
            request->Close();
    } catch (...) {
    }
    request.reset();
    if (connection)
        connection->Close();
    connection.reset();

    // A failed or unchanged check keeps the stored text as it was (even one that no longer
    // reads); a new time that cannot be written deletes the value.
    if (changed != storedTime)
        WriteGeneralString("Last Version Change", StoredTimeText(changed));
    if (!done)
        LogMessage("Failed check for new version of Sitegarner.", true);
    return done;
}
