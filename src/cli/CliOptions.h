#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/filters/FilterWords.h"

struct CrawlSettings;

// The terminal program's command line: its options, the program's own switches ("-q",
// "-logurls"), and the files or addresses to run.
//
// Options that change settings are kept as changes, applied to the stored settings when the
// run begins and again after every profile the run loads, so they win over both.
struct CCliOptions {
    std::vector<std::string> m_operands;
    // "-q", "/q", "-logurls", "/logurls" as given, for ParseCommandLine.
    std::vector<std::string> m_programSwitches;
    std::vector<std::function<void(CrawlSettings&)>> m_settingChanges;

    bool m_bHelp = false;
    bool m_bVersion = false;
    bool m_bQuiet = false;
    bool m_bStatus = false;
    bool m_bUrlLog = false;
    bool m_bSaveSettings = false;
    std::string m_strSaveProfile;
    // Where the run's change list goes (JSON lines); empty for nowhere.
    std::string m_strChangesFile;
    // The filter tree of this run: a text, or a saved filter's name; and the filter files to
    // import and export before it.
    bool m_bFilterText = false;
    std::string m_strFilterText;
    std::string m_strSavedFilter;
    std::string m_strImportFilters;
    std::string m_strExportFilters;

    // Filter words of this run (--level, --accept, --no-parent...), composed with its tree;
    // --show-filter and --test-filter tell the tree instead of crawling.
    CFilterWords m_filterWords;
    bool m_bShowFilter = false;
    std::string m_strTestFilter;
    // One line per saved or updated file on standard output, instead of the log.
    bool m_bListSaved = false;
    // This run works offline, from the response cache alone.
    bool m_bOffline = false;
    // Bytes per second for the whole run (0: no limit), and extra request headers for the
    // root's server ("Name: value").
    long long m_nLimitRate = 0;
    std::vector<std::string> m_headers;

    void ApplySettings(CrawlSettings& settings) const;
};

// Parses the arguments after the program name. False with a one-line error (without the
// program's name) for an unknown option, a missing value or a bad one.
bool ParseCliOptions(const std::vector<std::string>& args, CCliOptions& options,
                     std::string& error);

// --help: every option on one line with its default, the exit statuses.
void PrintCliHelp(std::FILE* out);
// --version.
void PrintCliVersion(std::FILE* out);

// "500", "20k", "1.5m": bytes per second, k for 1024, m for 1024 * 1024. False for anything
// else.
bool ParseRate(const std::string& text, long long& bytesPerSecond);

// Exit statuses, as --help, the README and the manual page give them.
inline constexpr int kExitComplete = 0;
inline constexpr int kExitStopped = 1;
inline constexpr int kExitNothingStarted = 2;
inline constexpr int kExitSomeFailed = 4;
