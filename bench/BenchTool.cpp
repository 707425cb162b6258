// The helper bench/run.sh drives: it generates and edits the benchmark site with the test
// suite's generator, writes a private settings store with the program's own code, reads what
// nginx logged for one run, judges a copy with the offline checker, and writes the report.
//
//   sitegarner_bench_tool port
//   sitegarner_bench_tool site --www DIR --origin URL --manifest FILE --directives FILE
//                              [--seed N] [--pages N] [--binaries N] [--large N]
//                              [--max-binary-kb N] [--changed PERCENT] [--change-seed N]
//   sitegarner_bench_tool settings --config DIR --save DIR --threads N --resume on|off
//   sitegarner_bench_tool log --access FILE --from BYTES --manifest FILE
//   sitegarner_bench_tool check --copy DIR [--manifest FILE --local-names]
//   sitegarner_bench_tool report --results FILE [--micro FILE]...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/filters/CFilter.h"
#include "platform/SettingsStore.h"
#include "settings/Settings.h"
#include "support/OfflineChecker.h"
#include "support/SiteGenerator.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// "--name value" pairs and bare "--flag"s after the command word.
class CArgs {
public:
    CArgs(int argc, char** argv) {
        for (int i = 2; i < argc; ++i) {
            std::string name = argv[i];
            if (name.rfind("--", 0) != 0)
                Fail("unexpected argument " + name);
            name = name.substr(2);
            if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0)
                m_values.emplace(name, argv[++i]);
            else
                m_values.emplace(name, "");
        }
    }
    bool Has(const std::string& name) const { return m_values.count(name) > 0; }
    std::string Get(const std::string& name, const std::string& fallback = {}) const {
        auto it = m_values.find(name);
        return it == m_values.end() ? fallback : it->second;
    }
    std::string Need(const std::string& name) const {
        if (!Has(name))
            Fail("--" + name + " is needed");
        return Get(name);
    }
    long Int(const std::string& name, long fallback) const {
        return Has(name) ? std::strtol(Get(name).c_str(), nullptr, 10) : fallback;
    }
    std::vector<std::string> All(const std::string& name) const {
        std::vector<std::string> all;
        auto [from, to] = m_values.equal_range(name);
        for (auto it = from; it != to; ++it)
            all.push_back(it->second);
        return all;
    }
    [[noreturn]] static void Fail(const std::string& text) {
        std::fprintf(stderr, "sitegarner_bench_tool: %s\n", text.c_str());
        std::exit(2);
    }

private:
    std::multimap<std::string, std::string> m_values;
};

std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = line.find(separator, start);
        parts.push_back(line.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

const char* FateName(ESiteFate fate) {
    switch (fate) {
        case ESiteFate::Saved:
            return "saved";
        case ESiteFate::Redirected:
            return "redirected";
        case ESiteFate::Missing:
            return "missing";
        case ESiteFate::Closed:
            return "closed";
    }
    return "?";
}

int Port() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    if (fd >= 0)
        ::close(fd);
    if (!port)
        CArgs::Fail("no free port on 127.0.0.1");
    std::printf("%d\n", port);
    return 0;
}

// Writes the site (or, with --changed, edits the one already in --www in place: only the
// files the edit changes are written, so every other file keeps its date) and the manifest
// that the other commands read: one line per address a crawl from the root meets.
int Site(const CArgs& args) {
    CSiteShape shape;
    shape.m_nSeed = static_cast<std::uint32_t>(args.Int("seed", 15));
    shape.m_nPages = static_cast<int>(args.Int("pages", 3000));
    shape.m_nBinaries = static_cast<int>(args.Int("binaries", 3000));
    shape.m_nLargePages = static_cast<int>(args.Int("large", 0));
    shape.m_nMaxBinaryBytes = static_cast<std::size_t>(args.Int("max-binary-kb", 48)) * 1024;
    shape.m_nChangedPercent = static_cast<int>(args.Int("changed", 0));
    shape.m_nChangeSeed = static_cast<std::uint32_t>(args.Int("change-seed", 1));
    shape.m_bBadPages = false;  // one 20 MB page that never closes a tag would be most of the run
    if (shape.m_nPages < 4 || shape.m_nBinaries < 3)
        CArgs::Fail("a site needs at least 4 pages and 3 binaries");
    const std::string www = args.Need("www");
    CSiteGenerator site(shape);
    if (shape.m_nChangedPercent > 0) {
        const std::string scratch = www + ".edit";
        site.Write(scratch, args.Need("origin"));
        for (const std::string& file : site.ChangedFiles())
            WriteFileBytes(www + "/" + file, site.FileBytes(file));
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    } else {
        site.Write(www, args.Need("origin"));
    }
    std::ofstream(args.Need("directives")) << site.NginxDirectives();

    std::ofstream manifest(args.Need("manifest"));
    std::size_t saved = 0, bytes = 0;
    for (const CSiteObject& object : site.Objects()) {
        std::size_t size = object.m_strFile.empty() ? 0 : site.FileBytes(object.m_strFile).size();
        if (object.m_fate == ESiteFate::Saved) {
            ++saved;
            bytes += size;
        }
        manifest << object.m_strTarget << '\t' << FateName(object.m_fate) << '\t'
                 << object.m_strFile << '\t' << (object.m_bPage ? 1 : 0) << '\t'
                 << (object.m_bChanged ? 1 : 0) << '\t' << size << '\t' << object.m_strLocalName
                 << '\t' << site.FinalTarget(object.m_strTarget) << '\n';
    }
    std::set<std::string> foreign(site.ForeignAddresses().begin(), site.ForeignAddresses().end());
    std::printf("objects=%zu saved=%zu bytes=%zu changed=%zu foreign=%zu\n", site.Objects().size(),
                saved, bytes, site.ChangedFiles().size(), foreign.size());
    return 0;
}

// The store the terminal program reads: the defaults, a save folder, threads, resuming on or
// off, and no new-version check (nothing may leave this machine).
int Settings(const CArgs& args) {
    store::SetFolder(args.Need("config"));
    CrawlSettings settings = DefaultSettings();
    settings.m_strSaveDirectory = args.Need("save");
    settings.m_nThreads = static_cast<int>(args.Int("threads", 30));
    settings.SetFlag(FLAG_CHECK_VERSION, false);
    settings.SetFlag(FLAG_RESUME, args.Get("resume", "on") != "off");
    CNoFilter root;
    CStoredFilterTree filters(root);
    filters.FromStoredText(std::string());
    SaveSettings(settings, filters);
    store::SetFolder("");
    return 0;
}

struct CObjectRow {
    std::string m_strTarget, m_strFate, m_strFile, m_strLocalName, m_strFinal;
    bool m_bPage = false, m_bChanged = false;
    std::size_t m_nSize = 0;
};

std::vector<CObjectRow> ReadManifest(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        CArgs::Fail("cannot read " + path);
    std::vector<CObjectRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f = Split(line, '\t');
        if (f.size() < 8)
            continue;
        CObjectRow row;
        row.m_strTarget = f[0];
        row.m_strFate = f[1];
        row.m_strFile = f[2];
        row.m_bPage = f[3] == "1";
        row.m_bChanged = f[4] == "1";
        row.m_nSize = std::strtoull(f[5].c_str(), nullptr, 10);
        row.m_strLocalName = f[6];
        row.m_strFinal = f[7];
        rows.push_back(row);
    }
    return rows;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// nginx writes "\xHH" for bytes it escapes in a log line; the client sent "%HH" for others.
std::string Decode(const std::string& text, char escape) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t skip = escape == '\\' ? 2 : 1;
        if (text[i] == escape && i + skip + 1 < text.size() &&
            (escape != '\\' || text[i + 1] == 'x') && HexValue(text[i + skip]) >= 0 &&
            HexValue(text[i + skip + 1]) >= 0) {
            out += static_cast<char>(HexValue(text[i + skip]) * 16 + HexValue(text[i + skip + 1]));
            i += skip + 1;
        } else {
            out += text[i];
        }
    }
    return out;
}

// What nginx logged for one run (the log's bytes from --from on), set against the site: every
// request, its answer, the bodies, the connections, and which objects came whole again.
int Log(const CArgs& args) {
    std::vector<CObjectRow> rows = ReadManifest(args.Need("manifest"));
    std::map<std::string, const CObjectRow*> byTarget;
    for (const CObjectRow& row : rows)
        byTarget[row.m_strTarget] = &row;

    std::ifstream in(args.Need("access"), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(args.Int("from", 0)));
    std::map<std::string, std::size_t> status;
    std::set<std::string> connections;
    std::size_t requests = 0, conditional = 0, ranged = 0, bodies = 0, pageBodies = 0,
                binaryBodies = 0, otherBodies = 0;
    std::map<std::string, std::size_t> sent;       // target -> body bytes over the run
    std::map<std::string, std::size_t> transfers;  // target -> answers that carried a body
    std::string line;
    while (std::getline(in, line)) {
        // msec connection connection_requests status body_bytes method uri range if_range
        // if_modified_since if_none_match
        std::vector<std::string> f = Split(line, '\t');
        if (f.size() < 11)
            continue;
        ++requests;
        connections.insert(f[1]);
        ++status[f[3]];
        std::size_t body = std::strtoull(f[4].c_str(), nullptr, 10);
        bodies += body;
        bool isConditional = f[9] != "-" || f[10] != "-" || f[8] != "-";
        conditional += isConditional ? 1 : 0;
        ranged += f[7] != "-" ? 1 : 0;
        std::string target = Decode(Decode(f[6], '\\'), '%');
        const CObjectRow* row = byTarget.count(target) ? byTarget[target] : nullptr;
        if (!row) {
            otherBodies += body;
            continue;
        }
        (row->m_bPage ? pageBodies : row->m_strFile.empty() ? otherBodies : binaryBodies) += body;
        if (row->m_strFile.empty())
            continue;
        sent[row->m_strFile] += body;
        if (body > 0 && (f[3] == "200" || f[3] == "206"))
            ++transfers[row->m_strTarget];
    }

    // Per served file: whether it came whole again (at least 99 % of its bytes in the run).
    std::map<std::string, const CObjectRow*> byFile;
    for (const CObjectRow& row : rows)
        if (row.m_strFate == "saved")
            byFile.emplace(row.m_strFile, &row);
    std::size_t files = 0, changed = 0, changedWhole = 0, unchangedWhole = 0,
                unchangedPagesWhole = 0, doubled = 0, binaryBytes = 0, binaries = 0, missed = 0;
    for (const auto& [file, row] : byFile) {
        ++files;
        if (!row->m_bPage) {
            binaryBytes += row->m_nSize;
            ++binaries;
        }
        std::size_t got = sent.count(file) ? sent[file] : 0;
        bool whole = row->m_nSize > 0 && got * 100 >= row->m_nSize * 99;
        if (!sent.count(file))
            ++missed;
        if (row->m_bChanged) {
            ++changed;
            changedWhole += whole ? 1 : 0;
        } else if (whole) {
            ++unchangedWhole;
            unchangedPagesWhole += row->m_bPage ? 1 : 0;
        }
    }
    // The same address answered with a body more than once: a redirection's target fetched
    // through it and by its own link, say.
    for (const auto& [target, answers] : transfers)
        doubled += answers > 1 ? 1 : 0;
    auto count = [&](const char* code) { return status.count(code) ? status[code] : 0; };
    std::size_t redirects =
        count("301") + count("302") + count("303") + count("307") + count("308");
    std::size_t known = count("200") + count("206") + count("304") + redirects + count("404");
    std::printf(
        "requests=%zu connections=%zu conditional=%zu ranged=%zu s200=%zu s206=%zu s304=%zu "
        "s3xx=%zu s404=%zu sother=%zu body=%zu body_pages=%zu body_binaries=%zu body_other=%zu "
        "files=%zu binaries=%zu binary_bytes=%zu unrequested=%zu changed=%zu changed_whole=%zu "
        "unchanged_whole=%zu unchanged_pages_whole=%zu doubled=%zu\n",
        requests, connections.size(), conditional, ranged, count("200"), count("206"), count("304"),
        redirects, count("404"), requests - known, bodies, pageBodies, binaryBodies, otherBodies,
        files, binaries, binaryBytes, missed, changed, changedWhole, unchangedWhole,
        unchangedPagesWhole, doubled);
    return 0;
}

// Local addresses in the copy's pages that name no file. With --local-names the copy uses this
// program's local names, and addresses of what the site lacks or robots closes are told apart.
int Check(const CArgs& args) {
    const std::string copy = args.Need("copy");
    COfflineChecker checker(copy);
    std::set<std::string> allowed;
    if (args.Has("local-names")) {
        std::vector<CObjectRow> rows = ReadManifest(args.Need("manifest"));
        std::map<std::string, std::string> fateOf;
        for (const CObjectRow& row : rows)
            fateOf[row.m_strTarget] = row.m_strFate;
        for (const CObjectRow& row : rows) {
            const std::string& fate = fateOf[row.m_strFinal];
            if (fate == "missing" || fate == "closed")
                checker.AllowMissing(row.m_strLocalName, fate);
        }
    }
    COfflineReport report = checker.Check();
    std::set<std::string> brokenFiles;
    for (const CCheckedReference& ref : report.m_missing)
        brokenFiles.insert(ref.m_strFile);
    for (const CCheckedReference& ref : report.m_outside)
        brokenFiles.insert(ref.m_strFile);
    std::printf("pages=%zu local_refs=%zu broken=%zu broken_files=%zu outside=%zu allowed=%zu\n",
                report.m_pages.size(),
                report.m_found.size() + report.m_missing.size() + report.m_allowed.size() +
                    report.m_outside.size(),
                report.m_missing.size() + report.m_outside.size(), brokenFiles.size(),
                report.m_outside.size(), report.m_allowed.size());
    if (args.Has("show") && !report.m_missing.empty())
        std::fprintf(stderr, "%s", COfflineReport::Describe(report.m_missing, 10).c_str());
    return 0;
}

// ---- the report ----

using CRun = std::map<std::string, std::string>;

double Num(const CRun& run, const std::string& key) {
    auto it = run.find(key);
    return it == run.end() ? 0 : std::strtod(it->second.c_str(), nullptr);
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct CResults {
    CRun m_meta;
    std::map<std::string, std::vector<CRun>> m_runs;  // run name -> its repeats
    std::map<std::string, double> m_micro;

    bool Has(const std::string& name) const { return m_runs.count(name) > 0; }
    // The median over the run's repeats of one figure; "cpu" is user plus system time.
    double Get(const std::string& name, const std::string& key) const {
        auto it = m_runs.find(name);
        if (it == m_runs.end())
            return 0;
        std::vector<double> values;
        for (const CRun& run : it->second)
            values.push_back(key == "cpu" ? Num(run, "user") + Num(run, "sys") : Num(run, key));
        return Median(values);
    }
    std::size_t Repeats(const std::string& name) const {
        auto it = m_runs.find(name);
        return it == m_runs.end() ? 0 : it->second.size();
    }
};

CResults ReadResults(const CArgs& args) {
    CResults results;
    std::ifstream in(args.Need("results"));
    std::string line;
    while (std::getline(in, line)) {
        CRun run;
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            std::size_t eq = word.find('=');
            if (eq != std::string::npos)
                run[word.substr(0, eq)] = word.substr(eq + 1);
        }
        if (run.count("meta"))
            for (const auto& [k, v] : run)
                results.m_meta[k] = v;
        else if (run.count("run"))
            results.m_runs[run["run"]].push_back(run);
    }
    for (const std::string& file : args.All("micro")) {
        std::ifstream micro(file);
        while (std::getline(micro, line))
            if (line.rfind("= ", 0) == 0) {
                std::istringstream words(line.substr(2));
                std::string key;
                double value = 0;
                if (words >> key >> value)
                    results.m_micro[key] = value;
            }
    }
    return results;
}

std::string Fixed(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

std::string Ratio(double ours, double theirs) {
    return theirs > 0 ? Fixed(ours / theirs, 2) : "-";
}

std::string MB(double bytes) {
    return Fixed(bytes / 1e6, bytes < 1e6 ? 3 : 1);
}

std::string Label(const std::string& name, const CResults& r) {
    std::string tool = name.substr(name.find('-') + 1);
    std::string text;
    if (tool.rfind("sg-", 0) == 0) {
        std::vector<std::string> parts = Split(tool, '-');
        text = "sitegarner-cli, " + parts[1] + (parts[1] == "1" ? " thread" : " threads");
        if (parts.size() > 2)
            text += parts[2] == "on" ? ", resuming on" : ", resuming off";
    } else if (tool == "wget") {
        text = "Wget";
    } else if (tool == "httrack") {
        text = "HTTrack";
    } else {
        text = tool;
    }
    std::size_t n = r.Repeats(name);
    return n > 1 ? text + " (median of " + std::to_string(n) + ")" : text;
}

// The run names of one phase, ours first, in the order they ran.
std::vector<std::string> Phase(const CResults& r, const std::string& phase) {
    std::vector<std::pair<std::string, std::string>> order;
    for (const auto& [name, runs] : r.m_runs)
        if (name.rfind(phase + "-", 0) == 0)
            order.emplace_back(runs.front().count("seq") ? runs.front().at("seq") : "0", name);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return std::strtol(a.first.c_str(), nullptr, 10) <
               std::strtol(b.first.c_str(), nullptr, 10);
    });
    std::vector<std::string> names;
    for (const auto& [seq, name] : order)
        names.push_back(name);
    return names;
}

int Report(const CArgs& args) {
    CResults r = ReadResults(args);
    const double objects = std::strtod(r.m_meta["objects"].c_str(), nullptr);
    const double saved = std::strtod(r.m_meta["saved"].c_str(), nullptr);
    const double pause = 0.05;
    std::string out;
    auto line = [&](const std::string& text) { out += text + "\n"; };

    const std::string wget = "first-wget", httrack = "first-httrack";
    line("## First copy");
    line("");
    line("Pause floor: " + Fixed(saved, 0) +
         " saved objects x 50 ms / threads. CPU is user plus system time. Ratios are ours to "
         "the peer's: below 1 is better for us.");
    line("");
    line(
        "| run | wall s | wall / floor | CPU s | CPU / Wget | CPU / HTTrack | peak RSS MB | "
        "RSS / Wget | requests | bodies MB | connections | objects fetched twice | files | "
        "broken local links |");
    line("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|");
    for (const std::string& name : Phase(r, "first")) {
        // Only this program pauses between objects.
        double threads = name.find("-sg-") != std::string::npos ? r.Get(name, "threads") : 0;
        std::string floor = threads > 0 ? Ratio(r.Get(name, "wall"), saved * pause / threads) : "-";
        line("| " + Label(name, r) + " | " + Fixed(r.Get(name, "wall"), 2) + " | " + floor + " | " +
             Fixed(r.Get(name, "cpu"), 2) + " | " +
             (name == wget ? "1" : Ratio(r.Get(name, "cpu"), r.Get(wget, "cpu"))) + " | " +
             (name == httrack ? "1" : Ratio(r.Get(name, "cpu"), r.Get(httrack, "cpu"))) + " | " +
             Fixed(r.Get(name, "rss_kb") / 1024, 1) + " | " +
             (name == wget ? "1" : Ratio(r.Get(name, "rss_kb"), r.Get(wget, "rss_kb"))) + " | " +
             Fixed(r.Get(name, "requests"), 0) + " | " + MB(r.Get(name, "body")) + " | " +
             Fixed(r.Get(name, "connections"), 0) + " | " + Fixed(r.Get(name, "doubled"), 0) +
             " | " + Fixed(r.Get(name, "saved_files"), 0) + " | " +
             Fixed(r.Get(name, "broken"), 0) + " |");
    }
    line("");
    line(
        "Objects fetched twice: addresses answered with a body more than once in the run "
        "(a redirection's target fetched through it and by its own link, say).");
    line(
        "Broken local links: references in the saved pages that name no saved file. For "
        "sitegarner-cli the references to what the site lacks or robots.txt closes are not "
        "counted (the peers name those objects differently, so theirs are counted in full).");
    line("");

    auto refreshTable = [&](const std::string& phase, const std::string& title, bool edited) {
        std::vector<std::string> names = Phase(r, phase);
        if (names.empty())
            return;
        line("## " + title);
        line("");
        line(
            "| run | wall s | CPU s | requests | conditional | 304 | 206 | page bodies MB | binary "
            "bodies MB | binary bodies / binary bytes | connections | unchanged objects sent "
            "whole |" +
            std::string(edited ? " changed objects sent whole |" : ""));
        line(std::string("|---|---|---|---|---|---|---|---|---|---|---|---|") +
             (edited ? "---|" : ""));
        for (const std::string& name : names) {
            double binaryBytes = r.Get(name, "binary_bytes");
            line("| " + Label(name, r) + " | " + Fixed(r.Get(name, "wall"), 2) + " | " +
                 Fixed(r.Get(name, "cpu"), 2) + " | " + Fixed(r.Get(name, "requests"), 0) + " | " +
                 Fixed(r.Get(name, "conditional"), 0) + " | " + Fixed(r.Get(name, "s304"), 0) +
                 " | " + Fixed(r.Get(name, "s206"), 0) + " | " + MB(r.Get(name, "body_pages")) +
                 " | " + MB(r.Get(name, "body_binaries")) + " | " +
                 (binaryBytes > 0
                      ? Fixed(100 * r.Get(name, "body_binaries") / binaryBytes, 1) + " %"
                      : "-") +
                 " | " + Fixed(r.Get(name, "connections"), 0) + " | " +
                 Fixed(r.Get(name, "unchanged_whole"), 0) +
                 (edited ? " | " + Fixed(r.Get(name, "changed_whole"), 0) + " of " +
                               Fixed(r.Get(name, "changed"), 0)
                         : std::string()) +
                 " |");
        }
        line("");
    };
    refreshTable("refresh", "Refresh of the unchanged site", false);
    refreshTable(
        "edit", "Refresh after " + r.m_meta["changed_percent"] + " % of the objects changed", true);

    line("## The figures that matter");
    line("");
    std::string top = "first-sg-" + r.m_meta["top_threads"];
    if (r.Has(top)) {
        line("- CPU of the first copy at " + r.m_meta["top_threads"] +
             " threads: " + Ratio(r.Get(top, "cpu"), r.Get(wget, "cpu")) + " of Wget's, " +
             Ratio(r.Get(top, "cpu"), r.Get(httrack, "cpu")) + " of HTTrack's.");
        line("- Wall time at " + r.m_meta["top_threads"] + " threads: " +
             Ratio(r.Get(top, "wall"),
                   saved * pause / std::strtod(r.m_meta["top_threads"].c_str(), nullptr)) +
             " of the pause floor.");
        line("- Peak memory of the first copy at " + r.m_meta["top_threads"] +
             " threads: " + Fixed(r.Get(top, "rss_kb") / 1024, 1) + " MB resident for " +
             Fixed(objects, 0) + " addresses met; Wget " + Fixed(r.Get(wget, "rss_kb") / 1024, 1) +
             " MB, HTTrack " + Fixed(r.Get(httrack, "rss_kb") / 1024, 1) +
             " MB (the link tree's own bytes per address are measured below).");
    }
    std::string refresh = "refresh-sg-" + r.m_meta["top_threads"] + "-on";
    if (r.Has(refresh))
        line("- Refresh of the unchanged site (resuming on): " +
             Fixed(r.Get(refresh, "requests"), 0) + " requests for " + Fixed(saved, 0) +
             " objects, " + MB(r.Get(refresh, "body")) + " MB of bodies (" +
             MB(r.Get(refresh, "body_binaries")) + " MB of binaries), " +
             Fixed(r.Get(refresh, "connections"), 0) + " connections for " +
             r.m_meta["top_threads"] + " threads; HTTrack " +
             Fixed(r.Get("refresh-httrack", "requests"), 0) + " requests, " +
             MB(r.Get("refresh-httrack", "body")) + " MB, " +
             Fixed(r.Get("refresh-httrack", "s304"), 0) + " answered 304.");
    if (r.Has(refresh) && r.Has(top))
        line("- Refresh of the unchanged site against the first copy (crawl index): " +
             Fixed(r.Get(refresh, "requests") / std::max(saved, 1.0), 2) +
             " requests per object, body bytes " +
             Ratio(r.Get(refresh, "body"), r.Get(top, "body")) + " and CPU " +
             Ratio(r.Get(refresh, "cpu"), r.Get(top, "cpu")) + " of the first copy's.");
    if (r.Has(top) && r.Get(top, "index_bytes") > 0)
        line("- Crawl index after the first copy: " + MB(r.Get(top, "index_bytes")) + " MB, " +
             Fixed(r.Get(top, "index_bytes") / std::max(saved, 1.0), 0) +
             " bytes per saved object.");
    std::string refreshOff = "refresh-sg-" + r.m_meta["top_threads"] + "-off";
    if (r.Has(refreshOff))
        line("- Refresh of the unchanged site with resuming off: " +
             Fixed(r.Get(refreshOff, "requests"), 0) + " requests, " +
             Fixed(r.Get(refreshOff, "s304"), 0) + " answered 304, " +
             Fixed(r.Get(refreshOff, "unrequested"), 0) + " of " +
             Fixed(r.Get(refreshOff, "files"), 0) + " served files not asked for at all.");
    for (const char* mode : {"on", "off"}) {
        std::string edit = "edit-sg-" + r.m_meta["top_threads"] + "-" + mode;
        if (r.Has(edit))
            line("- After the edit, resuming " + std::string(mode) + ": " +
                 Fixed(r.Get(edit, "changed_whole"), 0) + " of " +
                 Fixed(r.Get(edit, "changed"), 0) + " changed objects transferred again, and " +
                 Fixed(r.Get(edit, "unchanged_whole"), 0) + " unchanged ones (" +
                 Fixed(r.Get(edit, "unchanged_pages_whole"), 0) + " of them pages); HTTrack " +
                 Fixed(r.Get("edit-httrack", "changed_whole"), 0) + " and " +
                 Fixed(r.Get("edit-httrack", "unchanged_whole"), 0) + ".");
    }
    for (const auto& [key, text] : std::vector<std::pair<std::string, std::string>>{
             {"tree_bytes_per_link_1000000", "bytes per address in the link tree at 1,000,000"},
             {"tree_bytes_per_link_100000", "bytes per address in the link tree at 100,000"},
             {"scan_rewrite_mbps", "scanner with rewriting, MB/s on one core"},
             {"refilter_hold_ms_100000",
              "longest hold of the link lock by RefilterTree of "
              "100,000 links, ms"},
             {"setincluded_hold_ms_100000",
              "longest hold of the link lock by SetIncluded of "
              "100,000 links, ms"}})
        if (r.m_micro.count(key))
            line("- " + text + ": " + Fixed(r.m_micro[key], 1) + ".");
    line("");
    std::fputs(out.c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        CArgs::Fail("usage: sitegarner_bench_tool port|site|settings|log|check|report ...");
    const std::string command = argv[1];
    CArgs args(argc, argv);
    if (command == "port")
        return Port();
    if (command == "site")
        return Site(args);
    if (command == "settings")
        return Settings(args);
    if (command == "log")
        return Log(args);
    if (command == "check")
        return Check(args);
    if (command == "report")
        return Report(args);
    CArgs::Fail("unknown command " + command);
}
