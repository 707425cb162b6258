// The document's records of a run beside the copy: the WARC archive of the exchanges and the
// report of each crawl.
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "app/CSitegarnerDoc.h"
#include "common/Log.h"
#include "common/StrUtil.h"
#include "common/Version.h"
#include "engine/CCrawlEngine.h"
#include "engine/CCrawlStats.h"
#include "html/HtmlEntities.h"
#include "index/CrawlChange.h"
#include "report/CrawlReport.h"
#include "storage/LocalPath.h"
#include "url/UrlUtil.h"
#include "warc/WarcWriter.h"

namespace {

// "Sitegarner 8.0.1.0": the version resource's numbers, dotted.
std::string ProgramText() {
    std::string version = GetProductVersionText();
    ReplaceAll(version, ", ", ".");
    return "Sitegarner " + version;
}

}  // namespace

// Does nothing once a writer is held, so the later crawls of a batch run add to the archive the
// first one opened. When opening fails, m_upWarc stays null: the crawl goes on without an archive,
// and the next call tries again.
void CSitegarnerDoc::OpenArchive() {
    const std::string& name = m_engine.Settings().m_strWarcFile;
    if (m_upWarc || name.empty())
        return;
    std::filesystem::path path(name);
    // A relative name is placed below the save folder; an absolute one is used as it stands.
    if (path.is_relative())
        path = std::filesystem::path(m_engine.Settings().m_strSaveDirectory) / path;
    std::error_code failed;
    // The error code is not looked at here: if the folder is missing afterwards, opening the
    // archive is what fails, and that gets logged.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), failed);
    // Held locally until Open succeeds, so a non-null m_upWarc means an opened archive.
    auto writer = std::make_unique<CWarcWriter>();
    std::string error;
    if (!writer->Open(path.string(), ProgramText(), error)) {
        LogMessage(StrFormat("The WARC archive %s.warc.gz could not be made: %s",
                             path.string().c_str(), error.c_str()));
        return;
    }
    LogMessage(StrFormat("Archiving the exchanges in %s.", writer->GetWarcPath().c_str()), true);
    m_upWarc = std::move(writer);
    // The engine gets a bare pointer while the document keeps ownership, so it has to be taken
    // back before the writer is destroyed.
    m_engine.SetWarcWriter(m_upWarc.get());
}

void CSitegarnerDoc::CloseArchive() {
    if (!m_upWarc)
        return;
    // Every thread has closed its session; joining makes sure none is still returning.
    m_engine.Queue().JoinThreads();
    // Must come before the reset below, or the engine would keep a pointer to a destroyed writer.
    m_engine.SetWarcWriter(nullptr);
    std::string error;
    if (m_upWarc->Close(error))
        LogMessage(StrFormat("WARC archive written: %s (index %s).",
                             m_upWarc->GetWarcPath().c_str(), m_upWarc->GetCdxjPath().c_str()));
    else
        LogMessage(StrFormat("The WARC archive %s is incomplete: %s",
                             m_upWarc->GetWarcPath().c_str(), error.c_str()));
    // Recorded even when closing failed, since the incomplete file may still be of use; read here
    // because the writer is gone after the next line.
    m_run.m_strWarcPath = m_upWarc->GetWarcPath();
    m_upWarc.reset();
}

// Fills the report from the engine's counters, its visited links and the root. The links are read
// without copying their addresses, so the report must be written and dropped before the tree is
// changed or another crawl starts.
void CSitegarnerDoc::CollectReport(CCrawlReport& report) {
    CCrawlEngine& engine = Engine();
    CCrawlStats::Snapshot stats = engine.Stats().Get();
    report.m_strRootUrl = m_root.GetUrl();
    // Titles are kept as the page wrote them; the report shows them as a browser does.
    report.m_strTitle = DecodeHtmlEntities(m_root.GetTitle());
    report.m_strProgram = ProgramText();
    report.m_bAborted = engine.IsStopping();
    // Measured on the steady clock, so a change of the system time during the crawl does not
    // distort it; the finishing time below is wall-clock local time.
    report.m_dWallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_tCrawlStart).count();
    report.m_dTransferMs = stats.m_dTransferMs;
    report.m_dBytes = stats.m_dBytes;
    report.m_nCompleted = stats.m_nCompleted;
    report.m_nCompletedBinary = stats.m_nCompletedBinary;
    report.m_nFailed = stats.m_nFailed;
    report.m_nUnchanged = stats.m_nUnchanged;
    report.m_nSkipped = stats.m_nSkipped;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char when[64];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    report.m_strFinished = when;

    for (const auto& [seconds, bytes] : engine.Stats().GetTimeline())
        report.m_samples.push_back({seconds, bytes});
    std::vector<std::string> closed = engine.Stats().GetRobotsRefusals();
    // A set, because the loop below may look up an address for each link.
    std::unordered_set<std::string> robots(closed.begin(), closed.end());
    const std::vector<CLink*> links = engine.GetVisitedLinks();
    // One row per link of a crawl that may hold millions: no spare room, no regrowth.
    report.m_objects.reserve(links.size());
    // A crawl meets a handful of types: each is kept once, the rows share it.
    std::unordered_map<std::string, CReportText> types;
    for (CLink* link : links) {
        CReportObject object;
        // No crawl runs and the report goes before any link can: each row reads its link's
        // address instead of a copy of it.
        object.m_strUrl = CReportText::Borrow(link->GetUrlWhileIdle());
        auto [type, added] = types.try_emplace(link->GetMimeType());
        // try_emplace leaves an existing entry alone, so the shared text is filled in only when a
        // type is first met.
        if (added)
            type->second = type->first;
        object.m_strMime = type->second;
        object.m_strTitle = DecodeHtmlEntities(link->GetTitle());
        object.m_nBytes = link->GetBytesRead();
        object.m_dwMs = link->GetElapsedMs();
        // Clamped before narrowing: a code of 70000 is stored as 65535, where a bare cast would
        // wrap it to 4464.
        object.m_nStatus = static_cast<std::uint16_t>(std::min(link->GetLastStatusCode(), 0xFFFFu));
        LinkStatus status = link->GetStatus();
        // The first match wins, so the order matters: a refusal outranks any status, and the
        // unchanged flag is tested before Complete so that such a link is not counted as newly
        // fetched. The robots.txt list is consulted only for links that neither completed nor
        // failed, and what is left over, such as links still waiting when a crawl was stopped, is
        // Pending.
        if (link->HasFlag(LF_REFUSED) || !link->HasFlag(LF_INCLUDED)) {
            object.m_outcome = ReportOutcome::Refused;
            object.m_strReason = link->GetInfo();
            if (object.m_strReason.empty())
                object.m_strReason = "excluded";
        } else if (link->HasFlag(LF_UNCHANGED)) {
            object.m_outcome = ReportOutcome::Unchanged;
        } else if (status == LinkStatus::Complete) {
            object.m_outcome = ReportOutcome::Complete;
        } else if (status == LinkStatus::Failed) {
            object.m_outcome = ReportOutcome::Failed;
            object.m_strReason = link->GetInfo();
        } else if (robots.count(link->GetUrlWhileIdle())) {
            object.m_outcome = ReportOutcome::Robots;
            object.m_strReason = "robots.txt closes " + link->GetPlainPath();
        } else {
            object.m_outcome = ReportOutcome::Pending;
        }
        report.m_objects.push_back(std::move(object));
    }
    for (auto& [from, to] : engine.GetRedirects())
        if (engine.FindVisited(to))
            report.m_redirects.push_back({from, to});
    // Sorted by source address, so the rows do not depend on the order in which the engine hands
    // out its redirects.
    std::sort(report.m_redirects.begin(), report.m_redirects.end(),
              [](const CReportRedirect& a, const CReportRedirect& b) {
                  return a.m_strFrom < b.m_strFrom;
              });
}

// Returns an empty path when nothing is saved locally, when no name can be found for the report,
// or when writing fails; only the last is logged.
std::string CSitegarnerDoc::WriteReport(bool changesKnown, std::size_t firstChange) {
    // It lies beside the copy: without one, the run leaves no file.
    if (!m_engine.Settings().TestFlag(FLAG_SAVE_LOCAL))
        return {};
    const std::string& save = m_engine.Settings().m_strSaveDirectory;
    // The host's folder: the first folder of the root's local path below the save folder.
    std::string local = m_root.GetLocalPath();
    std::string folder = JoinLocalPath(save, "");
    std::string host;
    // With folder "/c/" and local path "/c/example.com/a.html", the search starts behind the
    // prefix and host becomes "example.com". Without a further slash, find gives npos and substr
    // takes everything that remains.
    if (!local.empty() && local.compare(0, folder.size(), folder) == 0)
        host = local.substr(folder.size(), local.find('/', folder.size()) - folder.size());
    if (host.empty()) {
        // Reached when the root has no local path below the save folder: the name is derived from
        // its address instead and cut at the first slash.
        std::string name = MakeLocalName(m_root.GetHost() + m_root.GetPath(), false);
        host = name.substr(0, name.find('/'));
    }
    if (host.empty() || save.empty())
        return {};
    CCrawlReport report;
    CollectReport(report);
    report.m_bChangesKnown = changesKnown;
    // m_run.m_changes gathers the changes of every crawl in the run. If the first crawl left 3
    // entries, the second one's report starts at index 3 and skips those.
    for (std::size_t i = firstChange; i < m_run.m_changes.size(); ++i) {
        const CrawlChange& change = m_run.m_changes[i];
        ReportChangeKind kind = ReportChangeKind::New;
        switch (change.eKind) {
            case ChangeKind::New:
                kind = ReportChangeKind::New;
                break;
            case ChangeKind::Changed:
                kind = ReportChangeKind::Changed;
                break;
            case ChangeKind::Unchanged:
                kind = ReportChangeKind::Unchanged;
                break;
            case ChangeKind::Gone:
                kind = ReportChangeKind::Gone;
                break;
            case ChangeKind::Failed:
                kind = ReportChangeKind::Failed;
                break;
        }
        report.m_changes.push_back({change.strUrl, change.strLocal, kind});
    }
    // The report lies next to the host's folder, not in it: "/c/example.com.report.html" beside
    // "/c/example.com".
    std::string path = folder + host + ".report.html";
    std::error_code failed;
    // A failure here is not tested, as writing the report then fails and is logged with its
    // reason.
    std::filesystem::create_directories(save, failed);
    std::string error;
    if (!WriteCrawlReport(report, path, error)) {
        LogMessage(
            StrFormat("The crawl report %s could not be written: %s", path.c_str(), error.c_str()));
        return {};
    }
    LogMessage(StrFormat("Crawl report written: %s", path.c_str()), true);
    return path;
}
