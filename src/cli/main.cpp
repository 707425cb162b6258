// sitegarner-cli: copies sites from the terminal, unattended: addresses, profiles and batch
// files named on the command line run one after another, and the program ends when all are
// done.
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <pthread.h>
#include <signal.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/BatchFile.h"
#include "app/CSitegarnerDoc.h"
#include "app/CommandLine.h"
#include "app/FilterOptions.h"
#include "app/Profile.h"
#include "cli/CConsoleSink.h"
#include "cli/ChangesFile.h"
#include "cli/CConsoleView.h"
#include "cli/CliOptions.h"
#include "common/Format.h"
#include "common/Log.h"
#include "common/StrUtil.h"
#include "engine/CCrawlEngine.h"
#include "engine/CCrawlStats.h"
#include "engine/CLink.h"
#include "engine/filters/FilterWords.h"
#include "platform/SettingsStore.h"
#include "storage/Archive.h"
#include "storage/WholeFile.h"
#include "url/UrlUtil.h"

namespace {

// Ctrl+C and SIGTERM are blocked in every thread from the start and taken by the main loop:
// no handler runs on whichever thread a signal happens to hit, and one that comes before the
// loop begins waits for it instead of being lost.
sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

void BlockStopSignals() {
    sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

// How many stop signals came since the last call (one while several wait: they do not queue).
int TakeStopSignals() {
    sigset_t signals = StopSignals();
    timespec now{};
    int taken = 0;
    while (sigtimedwait(&signals, nullptr, &now) > 0)
        ++taken;
    return taken;
}

enum class OperandKind { Profile, Batch, Url };

void Fail(const std::string& text) {
    std::fprintf(stderr, "sitegarner-cli: %s\n",
                 CConsoleView::Clean(MaskUrlPassword(text)).c_str());
}

// What a name on the command line stands for. Unlike the desktop program's address box, a
// file that exists must be a profile or a batch file, and a missing ".garn" file is an error:
// taken as an address, "site.garn" would send a crawler to the host of that name.
bool Classify(const std::string& operand, OperandKind& kind, std::string& error) {
    struct stat info {};
    if (stat(operand.c_str(), &info) == 0) {
        std::string bytes, why;
        WholeFileResult read = ReadWholeFile(operand, kMaxProfileBytes, bytes, why);
        if (read == WholeFileResult::CannotOpen) {
            error = "cannot open " + operand + ": " + why;
            return false;
        }
        CArchiveReader ar(bytes);
        CProfileFields fields;
        if (read == WholeFileResult::Ok && ReadProfile(ar, fields)) {
            kind = OperandKind::Profile;
            return true;
        }
        CBatchRead batch = ReadBatchEntries(operand);
        if (!batch.m_entries.empty()) {
            kind = OperandKind::Batch;
            return true;
        }
        error = operand + " is neither a Sitegarner profile nor a batch file of addresses";
        if (!batch.m_strProblem.empty())
            error += " (" + batch.m_strProblem + ")";
        return false;
    }
    if (EqualsNoCase(std::string_view(operand).substr(operand.size() > 5 ? operand.size() - 5 : 0),
                     kProfileExtension)) {
        error = "cannot open " + operand + ": " + std::strerror(errno);
        return false;
    }
    std::string address = operand, server, object;
    if (!CrackUrl(address, server, object)) {
        error = MaskUrlPassword(operand) + " is not an http or https address.";
        return false;
    }
    kind = OperandKind::Url;
    return true;
}

int TerminalWidth() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 150;
}

std::string Totals(CCrawlEngine& engine) {
    CCrawlStats::Snapshot s = engine.Stats().Get();
    return StrFormat("%d pending, %d complete, %d failed, %d unchanged; %s received, %s/sec",
                     engine.Queue().GetCount(), s.m_nCompleted, s.m_nFailed, s.m_nUnchanged,
                     FormatByteSize(s.m_dBytes).c_str(),
                     FormatByteSize(engine.Stats().GetCurrentRate()).c_str());
}

// "file://" and the absolute path, every byte outside the unreserved set (and "/") escaped.
std::string FileUrl(const std::string& path) {
    std::error_code failed;
    std::string absolute = std::filesystem::absolute(path, failed).lexically_normal().string();
    if (failed)
        absolute = path;
    std::string url = "file://";
    for (unsigned char c : absolute) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == '/')
            url += static_cast<char>(c);
        else
            url += StrFormat("%%%02X", c);
    }
    return url;
}

int ExitStatus(const CRunOutcome& run) {
    if (run.m_bAborted || run.m_bCutShort)
        return kExitStopped;
    if (run.m_nFailed > 0 || run.m_nNotStarted > 0)
        return kExitSomeFailed;
    return kExitComplete;
}

void PrintWhereTheCopyIs(const CRunOutcome& run, double seconds) {
    std::printf("Total time: %s (wall clock).\n", FormatDuration(seconds).c_str());
    for (const CRunOutcome::CRoot& root : run.m_roots) {
        const std::string shown = CConsoleView::Clean(MaskUrlPassword(root.m_strUrl));
        std::error_code failed;
        if (root.m_bComplete && std::filesystem::is_regular_file(root.m_strLocalPath, failed))
            std::printf("The copy of %s opens at %s\n", shown.c_str(),
                        FileUrl(root.m_strLocalPath).c_str());
        else
            std::printf("No copy of %s was saved.\n", shown.c_str());
        if (!root.m_strReportPath.empty())
            std::printf("The report of the crawl is at %s\n",
                        FileUrl(root.m_strReportPath).c_str());
    }
}

// The filter files first (an import may bring the filter the run names), then this run's tree.
// False after saying why: a run under a tree other than the one asked for could fetch far more.
bool ApplyFilterOptions(const CCliOptions& options, CCrawlEngine& engine, std::string& runFilter) {
    std::string error;
    int count = 0;
    if (!options.m_strImportFilters.empty()) {
        if (!ImportFiltersFrom(options.m_strImportFilters, count, error)) {
            Fail(error);
            return false;
        }
        LogMessage(StrFormat("Imported %d saved filters from %s.", count,
                             options.m_strImportFilters.c_str()));
    }
    if (!options.m_strExportFilters.empty()) {
        if (!ExportFiltersTo(options.m_strExportFilters, count, error)) {
            Fail(error);
            return false;
        }
        LogMessage(StrFormat("Exported %d saved filters to %s.", count,
                             options.m_strExportFilters.c_str()));
    }
    if (!options.m_strSavedFilter.empty()) {
        if (!LoadFilterByName(engine, options.m_strSavedFilter, error)) {
            Fail(error);
            return false;
        }
        runFilter = engine.FilterRoot().ToTreeText();
    } else if (options.m_bFilterText) {
        if (!SetFilterTreeFromText(engine, options.m_strFilterText, error)) {
            Fail("--filter: " + error);
            return false;
        }
        runFilter = options.m_strFilterText;
    }
    return true;
}

// --list-saved: the files a crawl saved or updated, each once, as its last event says.
class CSavedList {
public:
    void Take(CrawlEvent event, CLink* link, CConsoleView& view) {
        // A new crawl's links may reuse the addresses of the last one's.
        if (event == CrawlEvent::CrawlReset || event == CrawlEvent::CrawlStarted)
            m_listed.clear();
        if (event != CrawlEvent::LinkChanged || !link ||
            link->GetStatus() != LinkStatus::Complete || link->HasFlag(LF_UNCHANGED))
            return;
        const std::string info = link->GetInfo();
        if (info.rfind("Saved as ", 0) != 0 && info.rfind("Resumed as ", 0) != 0)
            return;
        if (m_listed.insert(link).second)
            view.PrintListed(link->GetLocalPath());
    }

private:
    std::unordered_set<const CLink*> m_listed;
};

// --save-settings: what it stored, in words (the settings the options changed).
std::string DescribeStored(const CrawlSettings& before, const CrawlSettings& after,
                           bool treeChanged) {
    std::vector<std::string> parts;
    auto text = [&](const char* name, const std::string& was, const std::string& now) {
        if (was != now)
            parts.push_back(std::string(name) + " " + (now.empty() ? "none" : "\"" + now + "\""));
    };
    auto number = [&](const char* name, long long was, long long now) {
        if (was != now)
            parts.push_back(std::string(name) + " " + std::to_string(now));
    };
    text("save folder", before.m_strSaveDirectory, after.m_strSaveDirectory);
    number("threads", before.m_nThreads, after.m_nThreads);
    if (before.TestFlag(FLAG_MAX_TIME) != after.TestFlag(FLAG_MAX_TIME) ||
        (after.TestFlag(FLAG_MAX_TIME) && before.m_nMaxTotalTime != after.m_nMaxTotalTime))
        parts.push_back(after.TestFlag(FLAG_MAX_TIME)
                            ? "time limit " + std::to_string(after.m_nMaxTotalTime) + " s"
                            : std::string("no time limit"));
    number("wait (s)", before.m_nObjectDelay, after.m_nObjectDelay);
    text("user agent", before.m_strUserAgent, after.m_strUserAgent);
    text("log file", before.m_strLogFile, after.m_strLogFile);
    number("largest object (KB)", before.m_nMaxObjectSize, after.m_nMaxObjectSize);
    if (before.m_bFollowStyles != after.m_bFollowStyles)
        parts.push_back(after.m_bFollowStyles ? "follow styles" : "no follow styles");
    const struct {
        std::uint32_t flag;
        const char *on, *off;
    } flags[] = {{FLAG_RESUME, "resume", "no resume"},
                 {FLAG_SHOW_INFO, "information entries", "no information entries"},
                 {FLAG_CACHE_WRITE, "fill the response cache", "no response cache"}};
    for (const auto& f : flags)
        if (before.TestFlag(f.flag) != after.TestFlag(f.flag))
            parts.push_back(after.TestFlag(f.flag) ? f.on : f.off);
    if (treeChanged)
        parts.push_back("this run's filter tree");
    std::string list;
    for (std::size_t i = 0; i < parts.size(); ++i)
        list += (i ? ", " : "") + parts[i];
    return list.empty() ? "nothing changed" : list;
}

// Warnings share the error stream, and its prefix, with the errors.
void Warn(const std::string& text) {
    Fail(text);
}

// This run's filter words over base (the --filter or --saved-filter text; null: the tree the
// engine holds, stored or a profile's), then the checks of the tree. False, after saying why,
// when the words cannot be composed with it.
bool UseRunFilter(const CCliOptions& options, CCrawlEngine& engine, const std::string* base) {
    std::string text, error;
    if (!options.m_filterWords.IsEmpty()) {
        if (!BuildFilterTreeText(options.m_filterWords,
                                 base ? *base : engine.FilterRoot().ToTreeText(), text, error) ||
            !SetFilterTreeFromText(engine, text, error)) {
            Fail("the filter options: " + error);
            return false;
        }
    } else if (base && !SetFilterTreeFromText(engine, *base, error)) {
        // The run's own tree wins over a profile's as well.
        Fail("--filter: " + error);
        return false;
    }
    CFilterCheck check = CheckFilterTree(engine.FilterRoot());
    for (const std::string& note : check.m_notes)
        Warn(note);
    if (check.m_bRefusesAll)
        Warn(
            "The filter tree refuses every link but the root page: only the root page will "
            "be fetched (see --show-filter).");
    return true;
}

// --show-filter and --test-filter: the tree of the run, told instead of used.
int TellFilter(const CCliOptions& options, CSitegarnerDoc& doc) {
    CFilter& root = doc.Engine().FilterRoot();
    if (options.m_bShowFilter) {
        std::string described = DescribeFilterTree(root);
        for (std::size_t start = 0, end; (end = described.find('\n', start)) != std::string::npos;
             start = end + 1)
            std::printf("%s\n", CConsoleView::Clean(described.substr(start, end - start)).c_str());
        std::printf("As text: %s\n", CConsoleView::Clean(root.ToTreeText()).c_str());
    }
    if (options.m_strTestFilter.empty())
        return kExitComplete;
    if (doc.GetAddress().empty()) {
        Fail("--test-filter needs the address or profile the run starts from");
        return kExitNothingStarted;
    }
    auto* link = new CLink(doc.Engine());
    if (!link->Reset(options.m_strTestFilter, 1)) {
        delete link;
        Fail(MaskUrlPassword(options.m_strTestFilter) + " is not an http or https address.");
        return kExitNothingStarted;
    }
    doc.Root().AddChildSorted(link);
    bool accepted = false;
    std::vector<std::string> lines = ExplainFilterDecision(root, *link, accepted);
    std::printf("%s, as a link of %s:\n",
                CConsoleView::Clean(MaskUrlPassword(link->GetUrl())).c_str(),
                CConsoleView::Clean(MaskUrlPassword(doc.GetAddress())).c_str());
    for (const std::string& line : lines)
        std::printf("  %s\n", CConsoleView::Clean(line).c_str());
    delete link;  // leaves the root's children
    return accepted ? kExitComplete : kExitStopped;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread exists, so that every thread inherits the mask.
    BlockStopSignals();
    std::setlocale(LC_ALL, "");
    CCliOptions options;
    std::string error;
    if (!ParseCliOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        Fail(error);
        return kExitNothingStarted;
    }
    if (options.m_bHelp) {
        PrintCliHelp(stdout);
        return kExitComplete;
    }
    if (options.m_bVersion) {
        PrintCliVersion(stdout);
        return kExitComplete;
    }
    // Work that needs no address: the filter files, storing settings.
    const bool addressless = !options.m_strImportFilters.empty() ||
                             !options.m_strExportFilters.empty() || options.m_bSaveSettings ||
                             options.m_bShowFilter;
    if (options.m_operands.empty() && !addressless) {
        Fail("no address, profile or batch file given (see --help)");
        return kExitNothingStarted;
    }
    if (options.m_bFilterText && !options.m_strSavedFilter.empty()) {
        Fail("give --filter or --saved-filter, not both");
        return kExitNothingStarted;
    }
    if (!options.m_strSaveProfile.empty() && options.m_operands.size() != 1) {
        Fail("--save-profile saves one address or profile; " +
             std::to_string(options.m_operands.size()) + " were given");
        return kExitNothingStarted;
    }
    std::vector<OperandKind> kinds;
    for (const std::string& operand : options.m_operands) {
        OperandKind kind;
        if (!Classify(operand, kind, error)) {
            Fail(error);
            return kExitNothingStarted;
        }
        kinds.push_back(kind);
    }
    if (!options.m_strSaveProfile.empty() && kinds[0] == OperandKind::Batch) {
        Fail("--save-profile saves an address or a profile, not a batch file");
        return kExitNothingStarted;
    }

    CConsoleSink sink;
    CSitegarnerDoc doc;
    CCrawlEngine& engine = doc.Engine();
    engine.SetSink(&sink);
    CConsoleView view(stdout, isatty(STDOUT_FILENO) != 0, options.m_bStatus);
    view.SetQuiet(options.m_bQuiet);
    view.SetListing(options.m_bListSaved);
    view.SetWidth(TerminalWidth());

    // The program's own switches; command-line mode is on whatever they say.
    ParseCommandLine(options.m_programSwitches);
    if (options.m_bUrlLog)
        OpenUrlLog();
    doc.SetQuitWhenDone(true);

    doc.OnNewDocument();
    CrawlSettings& settings = engine.Settings();
    const CrawlSettings stored = settings;
    const std::string storedTree = engine.FilterRoot().ToTreeText();
    options.ApplySettings(settings);
    // A switch of this run only: the stored choice stays.
    if (options.m_bOffline)
        engine.SetWorkOffline(true);
    engine.SetRateLimit(static_cast<std::uint64_t>(options.m_nLimitRate));
    std::string rootHeaders;
    for (const std::string& header : options.m_headers)
        rootHeaders += header + "\r\n";
    engine.SetRootHeaders(rootHeaders);
    std::string runFilter;
    const bool ownFilter = options.m_bFilterText || !options.m_strSavedFilter.empty();
    if (!ApplyFilterOptions(options, engine, runFilter) ||
        !UseRunFilter(options, engine, ownFilter ? &runFilter : nullptr)) {
        view.Finish();
        return kExitNothingStarted;
    }
    doc.SetRunOverride([&options, ownFilter, runFilter](CCrawlEngine& e) {
        options.ApplySettings(e.Settings());
        // A profile brings its own tree; the words go over it (or over the run's own tree).
        UseRunFilter(options, e, ownFilter ? &runFilter : nullptr);
    });
    if (options.m_bShowFilter || !options.m_strTestFilter.empty()) {
        if (!options.m_operands.empty() && kinds[0] != OperandKind::Batch)
            doc.OpenAddress(options.m_operands[0], false);
        int told = TellFilter(options, doc);
        view.Finish();
        return told;
    }
    SetShowInformation(settings.TestFlag(FLAG_SHOW_INFO));
    if (options.m_bSaveSettings) {
        engine.SaveSettings();
        if (!options.m_bQuiet)
            std::printf(
                "Stored for later runs in %s: %s.\n", store::GetFilePath().c_str(),
                DescribeStored(stored, settings, engine.FilterRoot().ToTreeText() != storedTree)
                    .c_str());
    }
    if (options.m_operands.empty()) {
        view.Finish();
        return kExitComplete;
    }
    if (!settings.m_strLogFile.empty())
        OpenLogFile(settings.m_strLogFile);
    const std::string logFile = settings.m_strLogFile;

    std::string goAddress;
    if (options.m_operands.size() == 1) {
        doc.OpenAddress(options.m_operands[0], false);
        // A batch file's name is no address to fall back on.
        if (kinds[0] != OperandKind::Batch)
            goAddress = doc.GetAddress();
    } else {
        // Several names run as one batch, in their order.
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            if (kinds[i] == OperandKind::Batch) {
                doc.ReadBatchFile(options.m_operands[i]);
            } else {
                std::vector<std::string> batch = engine.GetBatch();
                batch.push_back(options.m_operands[i]);
                engine.SetBatch(std::move(batch));
            }
        }
    }
    if (!settings.m_strLogFile.empty() && settings.m_strLogFile != logFile)
        OpenLogFile(settings.m_strLogFile);

    int status = kExitNothingStarted;
    if (!options.m_strSaveProfile.empty() && (!doc.PrepareSaveProfile(doc.GetAddress()) ||
                                              !doc.SaveProfileFile(options.m_strSaveProfile))) {
        view.Finish();
    } else {
        if (!options.m_strSaveProfile.empty())
            LogMessage("Saved the profile " + options.m_strSaveProfile + ".");
        auto began = std::chrono::steady_clock::now();
        CSavedList listed;
        if (doc.Go(goAddress)) {
            int stopsRequested = 0, stopSignals = 0;
            while (doc.IsDownloading()) {
                for (auto& [event, link] : sink.Wait(300)) {
                    if (options.m_bListSaved)
                        listed.Take(event, link, view);
                    doc.OnUpdate(event, link);
                }
                view.SetTotals(doc.IsDownloading() ? Totals(engine) : std::string());
                view.Refresh();
                // The first stop may let files in progress finish; a second one ends them.
                stopSignals += TakeStopSignals();
                if (stopsRequested < 2 && stopSignals > stopsRequested) {
                    LogMessage(++stopsRequested == 1 ? "Stopping..."
                                                     : "Stopping the files in progress too...");
                    doc.StopCrawl();
                }
            }
            view.Finish();
            std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
            if (!options.m_bQuiet && !options.m_bListSaved)
                PrintWhereTheCopyIs(doc.GetLastRun(), took.count());
            status = ExitStatus(doc.GetLastRun());
            std::string problem;
            if (!options.m_strChangesFile.empty() &&
                !WriteChangesFile(options.m_strChangesFile, doc.GetLastChanges(), problem))
                LogMessage("The change list could not be written to " + options.m_strChangesFile +
                           " (" + problem + ").");
        } else {
            view.Finish();
        }
    }
    std::fflush(stdout);
    CloseLogFile();
    CloseUrlLog();
    engine.SetSink(nullptr);
    return status;
}
