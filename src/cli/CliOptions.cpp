/*
 * Turns the command line into a CCliOptions and prints the help and version texts. A table holds
 * one row per option, with its names, help text and a function that checks the value and stores
 * the result; parsing, the spelling hint and the help all read that table. ParseCliOptions goes
 * through the arguments once, finds the row, and lets Apply fetch the value and call the function.
 * Options about CrawlSettings are queued as functions that ApplySettings runs later, while the
 * others write fields of CCliOptions at once. Parsing ends at the first error, and what earlier
 * arguments stored stays in the object.
 */
#include "cli/CliOptions.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "app/CommandLine.h"
#include "common/BuildConfig.h"
#include "common/StrUtil.h"
#include "settings/CrawlSettings.h"

namespace {

// The time limit is counted on a 32-bit millisecond tick that compares safely over spans
// under 24 days.
constexpr long long kMaxTimeLimit = 2000000;

using ApplyFn = bool (*)(CCliOptions&, const std::string& value, std::string& error);

// One row per option. Rows with an argument name take a value ("--name=VALUE", "--name VALUE",
// "-X VALUE", "-XVALUE"); the others take none.
struct COption {
    // Written without the leading dashes. FindLong compares the whole name, so abbreviations are
    // not accepted.
    const char* m_pszLong;
    // 0 for rows without a letter.
    char m_cShort;
    // nullptr marks an option without a value: Apply then refuses "--name=VALUE" and does not
    // touch the next argument.
    const char* m_pszArg;
    // Printed by --help on one line, followed by the default in parentheses.
    const char* m_pszHelp;
    // The default shown by --help; nullptr for options that are simply off.
    std::string (*m_pfnDefault)();
    // Returns false after filling in error, which ends the parsing. It is a plain function
    // pointer, so a lambda in the table can capture nothing and must keep its result in the
    // options object.
    ApplyFn m_pfnApply;
};

// A whole decimal number within [low, high]; nothing else in the text.
bool ParseNumber(const std::string& text, long long low, long long high, long long& value) {
    // Twelve digits at most keep std::stoll from overflowing and throwing. Signs, blanks and an
    // empty text fail too; leading zeros count towards the twelve.
    if (text.empty() || text.size() > 12 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = std::stoll(text);
    // The value is already stored when the range check fails, so callers may use it only after a
    // true result.
    return value >= low && value <= high;
}

// Seconds, or a number followed by "s", "m" or "h".
bool ParseSeconds(const std::string& text, long long& seconds) {
    long long unit = 1;
    std::string number = text;
    // back() needs a text that is not empty. A unit letter alone, such as "h", leaves an empty
    // number, which ParseNumber refuses below.
    if (!number.empty()) {
        switch (number.back()) {
            case 's':
                unit = 1;
                number.pop_back();
                break;
            case 'm':
                unit = 60;
                number.pop_back();
                break;
            case 'h':
                unit = 3600;
                number.pop_back();
                break;
            default:
                break;
        }
    }
    long long value = 0;
    // The number is held to the limit before it is multiplied, so the product stays at or below
    // 7.2 billion and fits a long long. "555h" is 1998000 seconds and passes; "556h" is 2001600
    // and fails.
    if (!ParseNumber(number, 0, kMaxTimeLimit, value) || value * unit > kMaxTimeLimit)
        return false;
    seconds = value * unit;
    return true;
}

// The settings object is not at hand while parsing, so the change is kept for ApplySettings. It
// runs after the caller's locals are gone, so a function given here must capture by value.
void Change(CCliOptions& options, std::function<void(CrawlSettings&)> change) {
    options.m_settingChanges.push_back(std::move(change));
}

bool ApplySaveFolder(CCliOptions& options, const std::string& value, std::string& error) {
    if (value.empty()) {
        error = "--save-folder needs a folder";
        return false;
    }
    // Absolute, so that a saved profile or setting names the same folder from anywhere.
    std::error_code failed;
    // The path is tidied as text alone, without asking the disk, so the folder need not exist yet:
    // "a/../b" becomes "b" below the current folder. If the absolute path cannot be found, the
    // value is used as typed.
    std::string folder = std::filesystem::absolute(value, failed).lexically_normal().string();
    if (failed)
        folder = value;
    Change(options, [folder](CrawlSettings& s) { s.m_strSaveDirectory = folder; });
    return true;
}

bool ApplyThreads(CCliOptions& options, const std::string& value, std::string& error) {
    long long n = 0;
    if (!ParseNumber(value, 1, 30, n)) {
        error = "--threads wants a whole number from 1 to 30, not '" + value + "'";
        return false;
    }
    Change(options, [n](CrawlSettings& s) { s.m_nThreads = static_cast<int>(n); });
    return true;
}

bool ApplyTimeLimit(CCliOptions& options, const std::string& value, std::string& error) {
    long long seconds = 0;
    if (!ParseSeconds(value, seconds)) {
        error = "--time-limit wants seconds (or a number with s, m or h) up to " +
                std::to_string(kMaxTimeLimit) + " seconds, not '" + value + "'";
        return false;
    }
    // Zero clears the flag and leaves the stored number of seconds as it was. The flag alone
    // therefore tells whether a limit applies, and a settings object that had one keeps its old
    // number.
    Change(options, [seconds](CrawlSettings& s) {
        s.SetFlag(FLAG_MAX_TIME, seconds > 0);
        if (seconds > 0)
            s.m_nMaxTotalTime = static_cast<int>(seconds);
    });
    return true;
}

bool ApplyWait(CCliOptions& options, const std::string& value, std::string& error) {
    long long seconds = 0;
    // No unit letters here, unlike --time-limit: "1m" is refused.
    if (!ParseNumber(value, 0, 59, seconds)) {
        error = "--wait wants a whole number of seconds from 0 to 59, not '" + value + "'";
        return false;
    }
    Change(options, [seconds](CrawlSettings& s) { s.m_nObjectDelay = static_cast<int>(seconds); });
    return true;
}

bool ApplyUserAgent(CCliOptions& options, const std::string& value, std::string& error) {
    // A line break would start a header of its own.
    if (std::any_of(value.begin(), value.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
        // The value itself is left out of the message, because its control characters would be
        // printed with it.
        error = "--user-agent must not hold control characters";
        return false;
    }
    Change(options, [value](CrawlSettings& s) { s.m_strUserAgent = value; });
    return true;
}

bool ApplyLogFile(CCliOptions& options, const std::string& value, std::string&) {
    std::error_code failed;
    // An empty value is a valid choice, meaning no log file, and must stay empty; only a real name
    // is made absolute.
    std::string path = value.empty()
                           ? value
                           : std::filesystem::absolute(value, failed).lexically_normal().string();
    if (failed)
        path = value;
    Change(options, [path](CrawlSettings& s) { s.m_strLogFile = path; });
    return true;
}

// Serves both an option and its opposite. Since the changes run in the order given, "--resume
// --no-resume" ends with the flag off.
bool ApplyFlag(CCliOptions& options, std::uint32_t flag, bool on) {
    Change(options, [flag, on](CrawlSettings& s) { s.SetFlag(flag, on); });
    return true;
}

std::string Quote(std::string text) {
    return "\"" + text + "\"";
}

// ---- Filter words, output and network options of one run ----

bool ApplyLevel(CCliOptions& options, const std::string& value, std::string& error) {
    long long level = 0;
    if (value == "inf" || value == "infinite") {
        // Both words mean the same as the number 0, no limit. Plain numbers go up to 10000.
        level = 0;
    } else if (!ParseNumber(value, 0, 10000, level)) {
        error = "--level wants a number of levels (0 or inf for no limit), not '" + value + "'";
        return false;
    }
    // Filter words are written at once and are not part of the queued changes, so ApplySettings
    // does not carry them into the settings.
    options.m_filterWords.m_nLevel = static_cast<int>(level);
    return true;
}

bool ApplyExtensions(std::vector<std::string>& into, const char* name, const std::string& value,
                     std::string& error) {
    std::string why;
    if (!ParseExtensionWords(value, into, why)) {
        // The name is passed in because --accept and --reject share this function, and the message
        // has to say which of them was wrong.
        error = std::string(name) + ": " + why;
        return false;
    }
    return true;
}

bool ApplyWords(std::vector<std::string>& into, const char* name, const std::string& value,
                std::string& error) {
    std::vector<std::string> words = SplitWordList(value);
    if (words.empty()) {
        error = std::string(name) + " needs at least one word";
        return false;
    }
    // Every word is checked before the first is added, so a refused list leaves the earlier words
    // as they were.
    for (const std::string& word : words)
        if (word.find_first_of("{}") != std::string::npos) {
            error = std::string(name) + ": a word may not hold \"{\" or \"}\"";
            return false;
        }
    // Words are appended, so repeating an option extends its list: "--include a --include b" keeps
    // both.
    into.insert(into.end(), words.begin(), words.end());
    return true;
}

bool ApplyHeader(CCliOptions& options, const std::string& value, std::string& error) {
    std::size_t colon = value.find(':');
    // A carriage return or line feed in the value would begin another header line. A tab is let
    // through here, but the check of the name below still refuses it there.
    const bool controls = std::any_of(value.begin(), value.end(), [](char c) {
        return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F;
    });
    // Without a colon the name is empty and the test below fails, so the substr after it runs only
    // with a real colon position.
    std::string name = colon == std::string::npos ? std::string() : value.substr(0, colon);
    if (controls || name.empty() || name.find_first_of(" \t") != std::string::npos) {
        error = "--header wants 'Name: value' on one line, not '" + value + "'";
        return false;
    }
    // The name is kept as typed and the value is trimmed: "X-Id:   7 " is stored as "X-Id: 7".
    // Repeating the option adds another header, even under the same name.
    options.m_headers.push_back(name + ": " + TrimWhite(value.substr(colon + 1)));
    return true;
}

}  // namespace

bool ParseRate(const std::string& text, long long& bytesPerSecond) {
    // Guards the back() calls below. The output is written only on success, so a refused text
    // leaves the caller's number alone.
    if (text.empty())
        return false;
    double unit = 1;
    std::string number = text;
    if (number.back() == 'k' || number.back() == 'K') {
        unit = 1024;
        number.pop_back();
    } else if (number.back() == 'm' || number.back() == 'M') {
        unit = 1024.0 * 1024.0;
        number.pop_back();
    }
    // Only digits and one point may remain, which keeps out the signs, exponents, hexadecimal
    // numbers and words that strtod would accept.
    if (number.empty() || number.size() > 12 ||
        number.find_first_not_of("0123456789.") != std::string::npos ||
        std::count(number.begin(), number.end(), '.') > 1 || number == ".")
        return false;
    // Units count in 1024s: "20k" gives 20480 and "1.5m" gives 1572864.
    double value = std::strtod(number.c_str(), nullptr) * unit;
    // Less than one byte a second is refused, so 0 does not mean "no limit" here; leaving the
    // option out does. The upper bound keeps the conversion below within range.
    if (!(value >= 1) || value > 1e12)
        return false;
    // A fraction of a byte is cut off: "500.9" gives 500.
    bytesPerSecond = static_cast<long long>(value);
    return true;
}

namespace {

// The order is that of the help, and it also settles ties in the spelling hint. Names and letters
// must stay unique, because both lookups stop at the first match and a second row would never be
// reached. A "no-" form needs a row of its own, since the parser gives the prefix no meaning. New
// rows should leave m_pfnDefault null where a default would say nothing, as the "no-" rows do.
const COption kOptions[] = {
    {"save-folder", 'P', "DIR", "folder below which sites are saved",
     [] { return Quote(DefaultSaveDirectory()); }, ApplySaveFolder},
    {"threads", 0, "N", "download threads, 1 to 30", [] { return std::string("2"); }, ApplyThreads},
    {"time-limit", 0, "TIME", "stop after TIME seconds (or 90s, 15m, 2h); 0 for none",
     [] { return std::string("none"); }, ApplyTimeLimit},
    {"wait", 'w', "SECONDS", "pause between objects, 0 to 59; with one thread only",
     [] { return std::string("0"); }, ApplyWait},
    {"user-agent", 'U', "TEXT", "User-Agent header sent to servers",
     [] { return Quote(DefaultUserAgent()); }, ApplyUserAgent},
    {"log-file", 'o', "FILE", "also append the log to FILE; empty for none",
     [] { return std::string("none"); }, ApplyLogFile},
    {"warc-file", 0, "NAME",
     "also archive every request and answer in NAME.warc.gz, indexed in NAME.cdxj",
     [] { return std::string("none"); },
     [](CCliOptions& o, const std::string& value, std::string& error) {
         if (value.empty()) {
             error = "--warc-file needs a name";
             return false;
         }
         // Relative to where the program was started, not to the save folder.
         std::error_code failed;
         std::string path = std::filesystem::absolute(value, failed).lexically_normal().string();
         if (failed)
             path = value;
         // The lambda holds its own copy of the path, so it can run long after this function has
         // returned.
         Change(o, [path](CrawlSettings& s) { s.m_strWarcFile = path; });
         return true;
     }},
    {"url-log", 0, nullptr, "list every address met in sitegarner_url.log here (as -logurls)",
     [] { return std::string("off"); },
     [](CCliOptions& o, const std::string&, std::string&) { return o.m_bUrlLog = true; }},
    {"resume", 0, nullptr, "resume local files that were partly downloaded",
     [] { return std::string("on"); },
     [](CCliOptions& o, const std::string&, std::string&) {
         return ApplyFlag(o, FLAG_RESUME, true);
     }},
    {"no-resume", 0, nullptr, "fetch partly downloaded files again from their start", nullptr,
     [](CCliOptions& o, const std::string&, std::string&) {
         return ApplyFlag(o, FLAG_RESUME, false);
     }},
    {"info", 0, nullptr, "show information entries in the log", [] { return std::string("off"); },
     [](CCliOptions& o, const std::string&, std::string&) {
         return ApplyFlag(o, FLAG_SHOW_INFO, true);
     }},
    {"filter", 0, "TREE", "the filter tree for this run, as text (\"\" for none)",
     [] { return std::string("the stored tree"); },
     [](CCliOptions& o, const std::string& value, std::string&) {
         // An empty tree is a valid value, so the text alone could not tell "--filter=" from the
         // option not being given.
         o.m_bFilterText = true;
         o.m_strFilterText = value;
         return true;
     }},
    {"saved-filter", 0, "NAME", "the saved filter of that name for this run",
     [] { return std::string("none"); },
     [](CCliOptions& o, const std::string& value, std::string& error) {
         // This field has no flag beside it, so an empty name would be hard to tell from no option
         // at all. The other rows that store a plain name refuse an empty value in the same way.
         if (value.empty()) {
             error = "--saved-filter needs a name";
             return false;
         }
         o.m_strSavedFilter = value;
         return true;
     }},
    {"import-filters", 0, "FILE", "save every filter of an export file (before the run)",
     [] { return std::string("none"); },
     [](CCliOptions& o, const std::string& value, std::string& error) {
         if (value.empty()) {
             error = "--import-filters needs a file";
             return false;
         }
         o.m_strImportFilters = value;
         return true;
     }},
    {"export-filters", 0, "FILE", "write every saved filter to FILE (before the run)",
     [] { return std::string("none"); },
     [](CCliOptions& o, const std::string& value, std::string& error) {
         if (value.empty()) {
             error = "--export-filters needs a file";
             return false;
         }
         o.m_strExportFilters = value;
         return true;
     }},
    {"max-object-size", 0, "KB", "objects larger than KB kilobytes fail unsaved; 0 for no limit",
     [] { return std::string("0"); },
     [](CCliOptions& o, const std::string& value, std::string& error) {
         long long kb = 0;
         // The upper bound is the largest 32-bit int, so the cast below loses nothing. Its ten
         // digits are within what ParseNumber accepts.
         if (!ParseNumber(value, 0, INT32_MAX, kb)) {
             error = "--max-object-size wants a whole number of kilobytes, not '" + value + "'";
             return false;
         }
         Change(o, [kb](CrawlSettings& s) { s.m_nMaxObjectSize = static_cast<int>(kb); });
         return true;
     }},
    {"max-page-links", 0, "N", "follow at most N links of one page; 0 for no limit",
     [] { return std::to_string(kDefaultMaxPageLinks); },
     [](CCliOptions& o, const std::string& value, std::string& error) {
         long long most = 0;
         if (!ParseNumber(value, 0, INT32_MAX, most)) {
             error = "--max-page-links wants a whole number of links, not '" + value + "'";
             return false;
         }
         Change(o, [most](CrawlSettings& s) { s.m_nMaxPageLinks = static_cast<int>(most); });
         return true;
     }},
    {"follow-styles", 0, nullptr, "fetch what style sheets and image sets name",
     [] { return std::string("on"); },
     [](CCliOptions& o, const std::string&, std::string&) {
         Change(o, [](CrawlSettings& s) { s.m_bFollowStyles = true; });
         return true;
     }},
    {"no-follow-styles", 0, nullptr, "fetch only what tags name, as older versions did", nullptr,
     [](CCliOptions& o, const std::string&, std::string&) {
         Change(o, [](CrawlSettings& s) { s.m_bFollowStyles = false; });
         return true;
     }},
    // Cookies and sitemaps.
    {"load-cookies", 0, "FILE", "start with the cookies of a cookies.txt file (a browser's export)",
     [] { return std::string("none"); },
     [](CCliOptions& o, const std::string& value, std::string& error) {
         std::error_code failed;
         // Checked while parsing, so a missing file or a folder is reported before any crawl
         // begins. The error_code form makes a failed lookup count as "no such file" and not
         // throw.
         if (value.empty() || !std::filesystem::is_regular_file(value, failed)) {
             error = "--load-cookies needs a cookies.txt file, not '" + value + "'";
             return false;
         }
         std::string path = std::filesystem::absolute(value, failed).string();
         Change(o, [path](CrawlSettings& s) { s.m_strCookieFile = path; });
         return true;
     }},
    {"sitemaps", 0, nullptr, "also take the addresses of the root server's sitemaps",
     [] { return std::string("off"); },
     [](CCliOptions& o, const std::string&, std::string&) {
         Change(o, [](CrawlSettings& s) { s.m_bSitemaps = true; });
         return true;
     }},
    {"no-sitemaps", 0, nullptr, "take only the addresses pages link to", nullptr,
     [](CCliOptions& o, const std::string&, std::string&) {
         Change(o, [](CrawlSettings& s) { s.m_bSitemaps = false; });
         return true;
     }},
    {"quiet", 0, nullptr, "print nothing but errors", [] { return std::string("off"); },
     [](CCliOptions& o, const std::string&, std::string&) { return o.m_bQuiet = true; }},
    {"status", 0, nullptr, "print thread status changes also when the output is no terminal",
     [] { return std::string("off"); },
     [](CCliOptions& o, const std::string&, std::string&) { return o.m_bStatus = true; }},
    {"save-settings", 0, nullptr, "store this run's settings for later runs (alone: only that)",
     [] { return std::string("off"); },
     [](CCliOptions& o, const std::string&, std::string&) { return o.m_bSaveSettings = true; }},
    {"save-profile", 0, "FILE", "save the address and this run's settings as a profile, then run",
     [] { return std::string("none"); },
     [](CCliOptions& o, const std::string& value, std::string& error) {
         if (value.empty()) {
             error = "--save-profile needs a file name";
             return false;
         }
         o.m_strSaveProfile = value;
         return true;
     }},
    // Filter words: conditions on top of this run's filter tree.
    {"level", 'l', "N", "follow N levels of links (1: the root's links; 0, inf: all)",
     [] { return std::string("the tree's"); }, ApplyLevel},
    {"accept", 'A', "LIST", "only files of these extensions (pages still read)",
     [] { return std::string("all"); },
     [](CCliOptions& o, const std::string& value, std::string& error) {
         return ApplyExtensions(o.m_filterWords.m_accept, "--accept", value, error);
     }},
    {"reject", 'R', "LIST", "no files of these extensions (pages still read)",
     [] { return std::string("none"); },
     [](CCliOptions& o, const std::string& value, std::string& error) {
         return ApplyExtensions(o.m_filterWords.m_reject, "--reject", value, error);
     }},
    {"include", 0, "WORDS", "fetch only addresses holding one of these words",
     [] { return std::string("all"); },
     [](CCliOptions& o, const std::string& value, std::string& error) {
         return ApplyWords(o.m_filterWords.m_include, "--include", value, error);
     }},
    {"exclude", 0, "WORDS", "do not fetch addresses holding any of these words",
     [] { return std::string("none"); },
     [](CCliOptions& o, const std::string& value, std::string& error) {
         return ApplyWords(o.m_filterWords.m_exclude, "--exclude", value, error);
     }},
    {"no-parent", 0, nullptr, "only the root's folder and below, and embedded objects",
     [] { return std::string("off"); },
     [](CCliOptions& o, const std::string&, std::string&) {
         // The assignment yields true, which doubles as the success result. Other rows that only
         // set a switch do the same.
         return o.m_filterWords.m_bNoParent = true;
     }},
    {"span-hosts", 'H', nullptr, "follow links to other servers too",
     [] { return std::string("off"); },
     [](CCliOptions& o, const std::string&, std::string&) {
         return o.m_filterWords.m_bSpanHosts = true;
     }},
    {"domains", 'D', "LIST", "only servers of these domains", [] { return std::string("all"); },
     [](CCliOptions& o, const std::string& value, std::string& error) {
         return ApplyWords(o.m_filterWords.m_domains, "--domains", value, error);
     }},
    {"show-filter", 0, nullptr, "print this run's filter tree in words and exit",
     [] { return std::string("off"); },
     [](CCliOptions& o, const std::string&, std::string&) { return o.m_bShowFilter = true; }},
    {"test-filter", 0, "URL", "tell if the tree takes URL (exit 0) or not (1), and exit",
     [] { return std::string("none"); },
     [](CCliOptions& o, const std::string& value, std::string& error) {
         if (value.empty()) {
             error = "--test-filter needs an address";
             return false;
         }
         o.m_strTestFilter = value;
         return true;
     }},
    // Output and network.
    {"list-saved", 0, nullptr, "print only the files saved or updated, one a line",
     [] { return std::string("off"); },
     [](CCliOptions& o, const std::string&, std::string&) { return o.m_bListSaved = true; }},
    {"offline", 0, nullptr, "answer from the response cache alone; ask no server",
     [] { return std::string("off"); },
     [](CCliOptions& o, const std::string&, std::string&) { return o.m_bOffline = true; }},
    {"cache", 0, nullptr, "fill the response cache, for later --offline runs",
     [] { return std::string("off"); },
     [](CCliOptions& o, const std::string&, std::string&) {
         // Sets a settings flag, while --offline sets a field of the options, so the two reach the
         // run by different ways.
         return ApplyFlag(o, FLAG_CACHE_WRITE, true);
     }},
    {"limit-rate", 0, "RATE", "at most RATE bytes a second for the run (20k, 1.5m)",
     [] { return std::string("no limit"); },
     [](CCliOptions& o, const std::string& value, std::string& error) {
         // Writing straight into the field is fine because ParseRate changes it only on success.
         if (!ParseRate(value, o.m_nLimitRate)) {
             error =
                 "--limit-rate wants bytes a second, such as 500, 20k or 1.5m, not '" + value + "'";
             return false;
         }
         return true;
     }},
    {"header", 0, "TEXT", "send 'Name: value' to the root's server; repeatable",
     [] { return std::string("none"); }, ApplyHeader},
    {"changes", 0, "FILE",
     "write what the run changed in the copy to FILE, one JSON line per address",
     [] { return std::string("none"); },
     [](CCliOptions& o, const std::string& value, std::string& error) {
         if (value.empty()) {
             error = "--changes needs a file name";
             return false;
         }
         o.m_strChangesFile = value;
         return true;
     }},
    {"help", 'h', nullptr, "show this help and exit", nullptr,
     [](CCliOptions& o, const std::string&, std::string&) { return o.m_bHelp = true; }},
    {"version", 'V', nullptr, "show the version and exit", nullptr,
     [](CCliOptions& o, const std::string&, std::string&) { return o.m_bVersion = true; }},
};

// The comparison is exact and minds upper and lower case. The caller strips the dashes and any
// "=VALUE" first.
const COption* FindLong(std::string_view name) {
    for (const COption& option : kOptions)
        if (name == option.m_pszLong)
            return &option;
    return nullptr;
}

// The character must not be 0, which is what rows without a letter hold. Case matters: 'h' is the
// help and 'H' is --span-hosts.
const COption* FindShort(char c) {
    for (const COption& option : kOptions)
        if (option.m_cShort == c)
            return &option;
    return nullptr;
}

// Counts the single-character insertions, deletions and replacements that turn a into b. One row
// of the table is enough: before pass i, row[j] holds the distance from the first i - 1 characters
// of a to the first j of b. "thread" and "threads" are 1 apart.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Keeps the upper left neighbour, which the next line overwrites.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t above = row[j];
            // The three candidates are dropping a character of a, adding one of b, and replacing
            // one, which costs nothing when both are equal. row[j] still holds the previous pass's
            // value while it is read here.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string UnknownOption(const std::string& arg, std::string_view name) {
    std::string error = "unknown option '" + arg + "'";
    const COption* best = nullptr;
    // Only names fewer than 3 edits away are suggested, and the first row wins a tie. "tread" is 2
    // from "threads" and gets the hint. A single unknown letter gets none, as even the shortest
    // names have four characters.
    std::size_t bestDistance = 3;
    for (const COption& option : kOptions) {
        std::size_t d = EditDistance(name, option.m_pszLong);
        if (d < bestDistance) {
            bestDistance = d;
            best = &option;
        }
    }
    if (best)
        error += std::string("; did you mean '--") + best->m_pszLong + "'?";
    return error + " (see --help)";
}

// A null value means that none was joined to the option, while a pointer to an empty string means
// that one was given and is empty. That is how "--log-file=" turns the log file off and does not
// swallow the next argument. The index i belongs to the loop in ParseCliOptions.
bool Apply(const COption& option, const std::string& shown, const std::string* value,
           const std::vector<std::string>& args, std::size_t& i, CCliOptions& options,
           std::string& error) {
    if (!option.m_pszArg) {
        if (value) {
            error = "option '" + shown + "' takes no value";
            return false;
        }
        return option.m_pfnApply(options, std::string(), error);
    }
    if (value)
        return option.m_pfnApply(options, *value, error);
    if (i + 1 >= args.size()) {
        error = "option '" + shown + "' needs a value (" + option.m_pszArg + ")";
        return false;
    }
    // Moving i on makes the caller's loop skip the value. The next argument is taken whatever it
    // looks like, even with a leading dash: in "--user-agent --quiet" the second word is the text.
    return option.m_pfnApply(options, args[++i], error);
}

}  // namespace

void CCliOptions::ApplySettings(CrawlSettings& settings) const {
    // Runs in command-line order, so the last of several options for one setting wins. Settings
    // that no option names keep the values they came with.
    for (const auto& change : m_settingChanges)
        change(settings);
}

bool ParseCliOptions(const std::vector<std::string>& args, CCliOptions& options,
                     std::string& error) {
    bool onlyOperands = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Operands are everything after "--", an empty argument, a lone "-", and words without a
        // dash that are no program switch. Switches such as "/q" have no dash, hence the extra
        // test; after "--" even these are operands. Options may follow operands, as the loop goes
        // on after storing one.
        if (onlyOperands || arg.empty() || arg == "-" || (arg[0] != '-' && !IsProgramSwitch(arg))) {
            options.m_operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyOperands = true;
            continue;
        }
        // Has to come before the short options, where "-logurls" would be read as -l with the
        // value "ogurls". The switch is only collected here.
        if (IsProgramSwitch(arg)) {
            options.m_programSwitches.push_back(arg);
            continue;
        }
        // The other tool's two-letter spelling.
        if (arg == "-np") {
            // No row has the letter n, so the loop for grouped letters would refuse this spelling.
            options.m_filterWords.m_bNoParent = true;
            continue;
        }
        if (arg.compare(0, 2, "--") == 0) {
            // Only the first "=" separates name and value, so "--filter=a=b" gives the name
            // "filter" and the value "a=b".
            std::size_t equals = arg.find('=');
            std::string name =
                arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const COption* option = FindLong(name);
            if (!option) {
                error = UnknownOption(arg, name);
                return false;
            }
            std::string value =
                equals == std::string::npos ? std::string() : arg.substr(equals + 1);
            if (!Apply(*option, "--" + name, equals == std::string::npos ? nullptr : &value, args,
                       i, options, error))
                return false;
            continue;
        }
        // Short options, which may be grouped ("-hV") and take a value joined or separate.
        for (std::size_t k = 1; k < arg.size(); ++k) {
            // Letters before a bad one in the same group have already taken effect when the error
            // is returned.
            const COption* option = FindShort(arg[k]);
            if (!option) {
                error = UnknownOption(arg, arg.substr(1));
                return false;
            }
            std::string shown = std::string("-") + arg[k];
            if (option->m_pszArg) {
                // The rest of the group is the value: "-l3" gives "3". With nothing left, as in
                // "-Hl 3", Apply gets a null pointer and takes the next argument. An "=" is not
                // removed here but counts as part of the value.
                std::string value = arg.substr(k + 1);
                if (!Apply(*option, shown, value.empty() ? nullptr : &value, args, i, options,
                           error))
                    return false;
                // The remaining characters were the value, so they must not be read as further
                // letters.
                break;
            }
            if (!Apply(*option, shown, nullptr, args, i, options, error))
                return false;
        }
    }
    return true;
}

void PrintCliHelp(std::FILE* out) {
    std::fputs(
        "usage: sitegarner-cli [options] FILE-OR-URL...\n"
        "Copies web sites to the local disk for offline browsing. Each FILE-OR-URL is a URL\n"
        "profile (.garn), a batch file listing one address or profile per line, or an http or\n"
        "https address; they run one after another, and the program ends when all are done.\n"
        "Options change this run's settings only, unless --save-settings is given; the\n"
        "defaults shown are those of a first start, and the stored settings take their place.\n"
        "\n",
        out);
    for (const COption& option : kOptions) {
        // Four blanks stand in for a letter, comma and space, which keeps the long names in line.
        std::string left = option.m_cShort ? std::string("-") + option.m_cShort + ", " : "    ";
        // The table holds a single character per row, so the two-letter spelling handled in
        // ParseCliOptions is added by hand.
        if (std::string_view(option.m_pszLong) == "no-parent")
            left = "-np, ";
        left += std::string("--") + option.m_pszLong;
        if (option.m_pszArg)
            left += std::string("=") + option.m_pszArg;
        std::string help = option.m_pszHelp;
        // Defaults are functions because some, like the save folder, are worked out when the help
        // is printed.
        if (option.m_pfnDefault)
            help += " (default: " + option.m_pfnDefault() + ")";
        // Pads the left part to 26 characters: "-P, --save-folder=DIR" has 21 and gets 5 blanks. A
        // longer one would push its help text to the right, not be cut.
        std::fprintf(out, "  %-26s %s\n", left.c_str(), help.c_str());
    }
    // These switches have no row in the table, so their lines are kept by hand and must follow any
    // change to them.
    std::fputs(
        "  -q, /q                     command-line mode, always on here: end when done\n"
        "  -logurls, /logurls         as --url-log\n"
        "\n"
        "Ctrl-C stops the run (a second one also ends the files in progress); running the same\n"
        "address or profile again resumes or refreshes the copy.\n"
        "\n"
        "Exit status:\n"
        "  0  every crawl completed and no link failed\n"
        "  1  stopped: Ctrl-C, a server that could not be reached, or the time limit\n"
        "  2  nothing started: bad option or value, bad address, unreadable profile or batch file\n"
        "  4  completed, but some links failed (or a batch entry could not start)\n"
        "\n"
        "See sitegarner-cli(1) for more.\n",
        out);
}

void PrintCliVersion(std::FILE* out) {
    // "8, 0, 1, 0" as "8.0.1.0".
    std::string version;
    for (char c : std::string_view(SITEGARNER_VERSION_TEXT))
        if (c != ' ')
            version += c == ',' ? '.' : c;
    std::fprintf(out, "sitegarner-cli (Sitegarner) %s\n", version.c_str());
}
