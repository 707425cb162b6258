// The document's runs: the address handling, Go, batch jobs and the bookkeeping of the
// finishing step.
#include "app/BatchFile.h"
#include "app/CSitegarnerDoc.h"
#include "common/Log.h"
#include "common/StrUtil.h"
#include "engine/CCrawlEngine.h"
#include "app/Profile.h"
#include "common/Format.h"
#include "engine/CCrawlStats.h"
#include "storage/WholeFile.h"
#include "url/UrlUtil.h"

// The order of the tests decides the kind: the text is tried as a profile file, then as a batch
// file, and only a text that is neither goes to NewCrawl as an address. While a download runs,
// Busy comes back before anything is read or changed.
AddressKind CSitegarnerDoc::OpenAddress(const std::string& text, bool go, bool ask) {
    if (m_bDownloading)
        return AddressKind::Busy;
    AddressKind kind;
    if (LoadProfileFile(text))
        kind = AddressKind::Profile;
    else if (ReadBatchFile(text))
        kind = AddressKind::Batch;
    else
        kind = NewCrawl(text, ask) ? AddressKind::Url : AddressKind::Invalid;
    UpdateTitle();
    // A batch file's name is no address to fall back on when its first entry starts nothing.
    if (go)
        Go(kind == AddressKind::Profile ? GetAddress()
           : kind == AddressKind::Batch ? std::string()
                                        : text);
    return kind;
}

// Waiting batch entries come first. The given address is crawled only when StartNextBatchEntry
// starts nothing, so a call made while the list still holds a usable entry does not use it.
bool CSitegarnerDoc::Go(const std::string& address) {
    if (m_bDownloading)
        return false;
    if (StartNextBatchEntry())
        return true;
    return StartCrawl(address);
}

bool CSitegarnerDoc::ReadBatchFile(const std::string& path) {
    CBatchRead read = ReadBatchEntries(path);
    if (!read.m_entries.empty()) {
        // The new entries go behind those the engine already holds, so reading a second batch file
        // lengthens the list instead of replacing it.
        std::vector<std::string> batch = m_engine.GetBatch();
        batch.insert(batch.end(), read.m_entries.begin(), read.m_entries.end());
        m_engine.SetBatch(std::move(batch));
    }
    if (!read.m_entries.empty())
        LogMessage(StrFormat("Read %d entries in batch file '%s'.",
                             static_cast<int>(read.m_entries.size()), path.c_str()),
                   true);
    if (!read.m_strProblem.empty())
        LogMessage(read.m_strProblem);
    // The entries alone decide the result: a file that gives some entries and also a problem has
    // both logged and still counts as a batch file.
    return !read.m_entries.empty();
}

// Takes entries off the engine's list until one starts a crawl. True means a crawl is under way;
// false means that the list ran out or the engine is stopping. Each entry passed over adds one to
// m_nNotStarted.
bool CSitegarnerDoc::StartNextBatchEntry() {
    CCrawlEngine& engine = Engine();
    // An entry that starts nothing is reported and skipped: the rest of the list still runs.
    for (;;) {
        // A stopped crawl ends the batch run.
        if (engine.IsStopping())
            return false;
        std::string entry;
        if (!engine.NextBatchEntry(entry))
            return false;
        std::string address = entry;
        if (NamesAFile(entry)) {
            // A file is never taken for an address: "tmp/site.garn" is no host.
            std::string bytes, why;
            // This reading supplies the result and the reason for the message below;
            // LoadProfileFile is given the path, not these bytes.
            WholeFileResult read = ReadWholeFile(entry, kMaxProfileBytes, bytes, why);
            if (read != WholeFileResult::Ok || !LoadProfileFile(entry)) {
                ++m_run.m_nNotStarted;
                LogMessage(read == WholeFileResult::CannotOpen
                               ? StrFormat("Batch entry '%s' cannot be read: %s.", entry.c_str(),
                                           why.c_str())
                               : StrFormat("Batch entry '%s' is not a Sitegarner profile.",
                                           entry.c_str()));
                continue;
            }
            // From here on the profile's own root address is what gets crawled and compared; the
            // entry's text serves only for messages.
            address = GetAddress();
        }
        if (StartCrawl(address))
            return true;
        ++m_run.m_nNotStarted;
        // When the document's root already has this address, the text was usable as an address and
        // the message would be untrue, so the entry is only counted.
        if (!IsSameUrl(address, m_root.GetUrl()))
            LogMessage(
                StrFormat("Batch entry '%s' is neither a profile nor an http or https address.",
                          entry.c_str()));
    }
}

// Adds the crawl that just ended to the run's outcome. It must be called once per crawl, while the
// engine still holds that crawl's figures: a second call would add them again and list the root
// twice.
void CSitegarnerDoc::RecordCrawlEnd() {
    CCrawlEngine& engine = Engine();
    m_run.m_nFailed += engine.Stats().Get().m_nFailed;
    // A queue that stopped although the engine is not stopping marks the run as cut short. The
    // flag is only ever set here, so a later complete crawl does not hide it.
    if (engine.Queue().IsStopped() && !engine.IsStopping())
        m_run.m_bCutShort = true;
    CCrawlStats::Snapshot stats = engine.Stats().Get();
    CCrawlStats::Snapshot& total = m_run.m_total;
    total.m_dTransferMs += stats.m_dTransferMs;
    total.m_dBytes += stats.m_dBytes;
    total.m_nCompleted += stats.m_nCompleted;
    total.m_nCompletedBinary += stats.m_nCompletedBinary;
    total.m_nFailed += stats.m_nFailed;
    total.m_nUnchanged += stats.m_nUnchanged;
    total.m_nSkipped += stats.m_nSkipped;
    // The report shows this crawl's changes: those the index adds now.
    const std::size_t firstChange = m_run.m_changes.size();
    const bool earlierCrawlsKnown = m_run.m_bHasChanges;
    // Cleared so that its value after CloseCrawlIndex speaks for this crawl alone; the earlier
    // state is merged back in just below. Without this, one crawl with known changes would make
    // those of all later crawls look known.
    m_run.m_bHasChanges = false;
    // The index is told that the crawl was complete only when neither the queue nor the engine was
    // stopped. This has to come before WriteReport, which needs the changes added here.
    CloseCrawlIndex(!engine.Queue().IsStopped() && !engine.IsStopping());
    const bool changesKnown = m_run.m_bHasChanges;
    m_run.m_bHasChanges = earlierCrawlsKnown || changesKnown;
    CRunOutcome::CRoot root;
    root.m_strUrl = m_root.GetUrl();
    root.m_strLocalPath = m_root.GetLocalPath();
    root.m_bComplete = m_root.GetStatus() == LinkStatus::Complete;
    root.m_strReportPath = WriteReport(changesKnown, firstChange);
    m_run.m_roots.push_back(std::move(root));
}

void CSitegarnerDoc::EndRun() {
    CloseArchive();
    // Set before the move so that it travels into m_lastRun. The fresh CRunOutcome then lets the
    // next run count from zero, since moving leaves plain numbers and flags as they were.
    m_run.m_bAborted = m_bLastAborted;
    m_lastRun = std::move(m_run);
    m_run = CRunOutcome();
}

std::string CRunOutcome::FormatTotal() const {
    // For example, 2500 ms and 5,000,000 bytes give 2.5 seconds and 2,000,000 bytes a second. A
    // run without transfer time shows a rate of 0 rather than dividing by zero.
    double seconds = m_total.m_dTransferMs * 0.001;
    double rate = seconds > 0 ? m_total.m_dBytes / seconds : 0;
    return StrFormat(
        "Total of %d sites: %d links processed, %d binary, %d html. %d failed, %d skipped "
        "(unchanged), %s downloaded in %s. Data transfer rate: %s/sec.",
        static_cast<int>(m_roots.size()), m_total.m_nCompleted, m_total.m_nCompletedBinary,
        m_total.m_nCompleted - m_total.m_nCompletedBinary, m_total.m_nFailed, m_total.m_nUnchanged,
        FormatByteSize(m_total.m_dBytes).c_str(), FormatDuration(seconds).c_str(),
        FormatByteSize(rate).c_str());
}
