// The helper bench/run.sh drives: it generates and edits the benchmark site with the test
// suite's generator, writes a private settings store with the program's own code, reads what
// nginx logged for one run, judges a copy with the offline checker, makes the manifest of a
// served folder it did not generate, and writes the report and its charts.
//
//   sitegarner_bench_tool port
//   sitegarner_bench_tool site --www DIR --origin URL --manifest FILE --directives FILE
//                              [--seed N] [--pages N] [--binaries N] [--large N]
//                              [--max-binary-kb N] [--changed PERCENT] [--change-seed N]
//   sitegarner_bench_tool settings --config DIR --save DIR --threads N --resume on|off
//   sitegarner_bench_tool log --access FILE --from BYTES --manifest FILE
//   sitegarner_bench_tool check --copy DIR [--manifest FILE --local-names]
//   sitegarner_bench_tool tree --www DIR --manifest FILE (--access FILE --from BYTES | --changed
//   PERCENT) sitegarner_bench_tool report --results FILE [--micro FILE]... [--charts DIR]
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/StrUtil.h"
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

// nginx writes "\xHH" for bytes it escapes in a log line; the client sent "%HH" for others.
std::string Decode(const std::string& text, char escape) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t skip = escape == '\\' ? 2 : 1;
        if (text[i] == escape && i + skip + 1 < text.size() &&
            (escape != '\\' || text[i + 1] == 'x') && HexDigitValue(text[i + skip]) >= 0 &&
            HexDigitValue(text[i + skip + 1]) >= 0) {
            out += static_cast<char>(HexDigitValue(text[i + skip]) * 16 +
                                     HexDigitValue(text[i + skip + 1]));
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

// A served folder that is not generated (the Python documentation): its manifest is made from
// what the first copy fetched (every address answered 200 whose file is below --www), and with
// --changed the edit appends a line to that share of those files, chosen evenly, and marks
// them. Every other file keeps its bytes and its date.
int Tree(const CArgs& args) {
    const std::string www = args.Need("www");
    const std::string manifestPath = args.Need("manifest");
    std::vector<CObjectRow> rows;
    if (args.Has("changed")) {
        rows = ReadManifest(manifestPath);
    } else {
        std::ifstream in(args.Need("access"), std::ios::binary);
        in.seekg(static_cast<std::streamoff>(args.Int("from", 0)));
        std::set<std::string> seen;
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> f = Split(line, '\t');
            if (f.size() < 11 || f[3] != "200")
                continue;
            std::string target = Decode(Decode(f[6], '\\'), '%');
            target = target.substr(0, target.find('?'));
            if (target.empty() || target[0] != '/' || target.find("/../") != std::string::npos ||
                !seen.insert(target).second)
                continue;
            std::string file = target.substr(1);
            if (file.empty() || file.back() == '/')
                file += "index.html";
            std::error_code error;
            if (!fs::is_regular_file(www + "/" + file, error))
                continue;
            CObjectRow row;
            row.m_strTarget = target;
            row.m_strFate = "saved";
            row.m_strFile = file;
            const std::string ext = fs::path(file).extension().string();
            row.m_bPage = ext == ".html" || ext == ".htm";
            row.m_nSize = static_cast<std::size_t>(fs::file_size(www + "/" + file, error));
            row.m_strLocalName = file;
            row.m_strFinal = target;
            rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end(), [](const CObjectRow& a, const CObjectRow& b) {
            return a.m_strFile < b.m_strFile;
        });
    }
    std::size_t changed = 0;
    const long percent = args.Int("changed", 0);
    if (percent > 0) {
        // Every k-th file from the middle of the first stretch on: spread over the whole tree.
        const std::size_t every = static_cast<std::size_t>(std::max(1L, 100 / percent));
        for (std::size_t i = every / 2; i < rows.size(); i += every) {
            CObjectRow& row = rows[i];
            std::ofstream(www + "/" + row.m_strFile, std::ios::app | std::ios::binary)
                << (row.m_bPage ? "\n<!-- edited for the benchmark -->\n" : "\n");
            std::error_code error;
            row.m_nSize = static_cast<std::size_t>(fs::file_size(www + "/" + row.m_strFile, error));
            row.m_bChanged = true;
            ++changed;
        }
    }
    std::ofstream manifest(manifestPath);
    std::size_t bytes = 0;
    for (const CObjectRow& row : rows) {
        bytes += row.m_nSize;
        manifest << row.m_strTarget << '\t' << row.m_strFate << '\t' << row.m_strFile << '\t'
                 << (row.m_bPage ? 1 : 0) << '\t' << (row.m_bChanged ? 1 : 0) << '\t' << row.m_nSize
                 << '\t' << row.m_strLocalName << '\t' << row.m_strFinal << '\n';
    }
    std::printf("objects=%zu saved=%zu bytes=%zu changed=%zu\n", rows.size(), rows.size(), bytes,
                changed);
    return 0;
}

// ---- the report ----

// One line of the results file: "key=value" words. Run lines start with run=PHASE-SITE-TOOL
// (first, pinned, refresh, edit; small, bench, docs, g1...; sg-30, sg-30-on, wget, httrack);
// site=KEY lines give a site's facts; meta=1 the run's; index=1 the crawl bench's comparison;
// part=NAME its duration.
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
    CRun m_index;
    std::map<std::string, CRun> m_sites;              // site key -> its facts
    std::map<std::string, std::vector<CRun>> m_runs;  // run name -> its repeats
    std::vector<std::pair<std::string, double>> m_parts;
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
    double Site(const std::string& site, const std::string& key) const {
        auto it = m_sites.find(site);
        return it == m_sites.end() ? 0 : Num(it->second, key);
    }
    // The growth sites, smallest first.
    std::vector<std::string> Growth() const {
        std::vector<std::string> keys;
        for (const auto& [key, facts] : m_sites)
            if (key.size() > 1 && key[0] == 'g' && std::isdigit(static_cast<unsigned char>(key[1])))
                keys.push_back(key);
        std::sort(keys.begin(), keys.end(), [this](const std::string& a, const std::string& b) {
            return Site(a, "saved") < Site(b, "saved");
        });
        return keys;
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
        else if (run.count("index"))
            results.m_index = run;
        else if (run.count("part"))
            results.m_parts.emplace_back(run["part"], Num(run, "seconds"));
        else if (run.count("site"))
            for (const auto& [k, v] : run)
                results.m_sites[run["site"]][k] = v;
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

std::string Percent(double part, double whole) {
    return whole > 0 ? Fixed(100 * part / whole, part * 1000 < whole ? 2 : 1) + " %" : "-";
}

// "1k", "1.5k", "10k", "100k" for the growth sites; small counts as they are.
std::string Size(double objects) {
    if (objects < 1000)
        return Fixed(objects, 0);
    const double tenths = std::round(objects / 100);
    const bool whole = objects >= 9950 || std::fmod(tenths, 10) == 0;
    return Fixed(whole ? std::round(objects / 1000) : tenths / 10, whole ? 0 : 1) + "k";
}

// A power of ten on the site-size axis: "10", "1k", "100k", "1M".
std::string TickLabel(double exponent) {
    const int e = static_cast<int>(std::lround(exponent));
    const char* suffix = e >= 6 ? "M" : e >= 3 ? "k" : "";
    return "1" + std::string(static_cast<std::size_t>(e % 3), '0') + suffix;
}

struct CRunName {
    std::string m_strPhase, m_strSite, m_strTool;
};

CRunName ParseName(const std::string& name) {
    CRunName parts;
    std::size_t a = name.find('-'), b = name.find('-', a + 1);
    parts.m_strPhase = name.substr(0, a);
    parts.m_strSite = a == std::string::npos ? "" : name.substr(a + 1, b - a - 1);
    parts.m_strTool = b == std::string::npos ? "" : name.substr(b + 1);
    return parts;
}

std::string ToolLabel(const std::string& tool) {
    if (tool.rfind("sg-", 0) == 0) {
        std::vector<std::string> parts = Split(tool, '-');
        std::string text =
            "sitegarner-cli, " + parts[1] + (parts[1] == "1" ? " thread" : " threads");
        if (parts.size() > 2)
            text += parts[2] == "on" ? ", resuming on" : ", resuming off";
        return text;
    }
    if (tool == "wget")
        return "Wget";
    if (tool == "httrack")
        return "HTTrack";
    return tool;
}

std::string SiteLabel(const CResults& r, const std::string& site) {
    if (site == "small")
        return "generated, small objects";
    if (site == "bench")
        return "generated, large pages";
    if (site == "docs")
        return "python3-doc";
    return "generated, " + Size(r.Site(site, "saved"));
}

std::string Label(const std::string& name, const CResults& r) {
    std::string text = ToolLabel(ParseName(name).m_strTool);
    if (ParseName(name).m_strPhase == "pinned")
        text += ", 2 cores";
    std::size_t n = r.Repeats(name);
    return n > 1 ? text + " (median of " + std::to_string(n) + ")" : text;
}

// The run names with this phase and site (any when empty), in the order they first ran.
std::vector<std::string> Runs(const CResults& r, const std::string& phase,
                              const std::string& site = {}) {
    std::vector<std::pair<long, std::string>> order;
    for (const auto& [name, runs] : r.m_runs) {
        CRunName parts = ParseName(name);
        if ((phase.empty() || parts.m_strPhase == phase) &&
            (site.empty() || parts.m_strSite == site))
            order.emplace_back(
                std::strtol(runs.front().count("seq") ? runs.front().at("seq").c_str() : "0",
                            nullptr, 10),
                name);
    }
    std::sort(order.begin(), order.end());
    std::vector<std::string> names;
    for (const auto& [seq, name] : order)
        names.push_back(name);
    return names;
}

// ---- charts: plain SVG, site size on a log scale ----

struct CSeries {
    std::string m_strName, m_strColour;
    std::vector<std::pair<double, double>> m_points;  // objects, value
};

double NiceCeiling(double value) {
    if (value <= 0)
        return 1;
    double step = std::pow(10.0, std::floor(std::log10(value)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * step >= value)
            return m * step;
    return 10 * step;
}

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return out;
}

std::string Chart(const std::string& title, const std::string& yLabel,
                  const std::vector<CSeries>& series, int digits) {
    const double width = 640, height = 380, left = 70, right = 150, top = 40, bottom = 60;
    double xMin = 1e300, xMax = 0, yMax = 0;
    for (const CSeries& s : series)
        for (const auto& [x, y] : s.m_points) {
            xMin = std::min(xMin, x);
            xMax = std::max(xMax, x);
            yMax = std::max(yMax, y);
        }
    if (xMax <= 0)
        return {};
    // Decades around the sizes; a site a few per cent above a power of ten ("1041") does not
    // open a decade of its own. A margin on either side keeps the end points off the frame.
    double lo = std::floor(std::log10(xMin * 1.05)), hi = std::ceil(std::log10(xMax / 1.05));
    if (hi <= lo)
        hi = lo + 1;
    yMax = NiceCeiling(yMax * 1.1);
    const double plotW = width - left - right, plotH = height - top - bottom, margin = 16;
    auto px = [&](double x) {
        return left + margin + (std::log10(x) - lo) / (hi - lo) * (plotW - 2 * margin);
    };
    auto py = [&](double y) { return top + plotH - y / yMax * plotH; };
    std::string svg;
    auto add = [&](const std::string& text) { svg += text + "\n"; };
    add("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Fixed(width, 0) + "\" height=\"" +
        Fixed(height, 0) + "\" viewBox=\"0 0 " + Fixed(width, 0) + " " + Fixed(height, 0) +
        "\" font-family=\"sans-serif\" font-size=\"12\">");
    add("<rect width=\"100%\" height=\"100%\" fill=\"white\"/>");
    add("<text x=\"" + Fixed(left, 0) + "\" y=\"22\" font-size=\"15\" font-weight=\"bold\">" +
        Escape(title) + "</text>");
    for (int i = 0; i <= 5; ++i) {
        double y = yMax * i / 5;
        add("<line x1=\"" + Fixed(left, 1) + "\" y1=\"" + Fixed(py(y), 1) + "\" x2=\"" +
            Fixed(left + plotW, 1) + "\" y2=\"" + Fixed(py(y), 1) + "\" stroke=\"#ddd\"/>");
        add("<text x=\"" + Fixed(left - 6, 1) + "\" y=\"" + Fixed(py(y) + 4, 1) +
            "\" text-anchor=\"end\">" + Fixed(y, y == 0 ? 0 : digits) + "</text>");
    }
    for (double e = lo; e <= hi + 1e-9; e += 1) {
        double x = std::pow(10.0, e);
        add("<line x1=\"" + Fixed(px(x), 1) + "\" y1=\"" + Fixed(top, 1) + "\" x2=\"" +
            Fixed(px(x), 1) + "\" y2=\"" + Fixed(top + plotH, 1) + "\" stroke=\"#ddd\"/>");
        add("<text x=\"" + Fixed(px(x), 1) + "\" y=\"" + Fixed(top + plotH + 18, 1) +
            "\" text-anchor=\"middle\">" + TickLabel(e) + "</text>");
    }
    add("<rect x=\"" + Fixed(left, 1) + "\" y=\"" + Fixed(top, 1) + "\" width=\"" +
        Fixed(plotW, 1) + "\" height=\"" + Fixed(plotH, 1) + "\" fill=\"none\" stroke=\"#444\"/>");
    add("<text x=\"" + Fixed(left + plotW / 2, 1) + "\" y=\"" + Fixed(height - 16, 1) +
        "\" text-anchor=\"middle\">objects saved (log scale)</text>");
    add("<text transform=\"translate(18 " + Fixed(top + plotH / 2, 1) +
        ") rotate(-90)\" text-anchor=\"middle\">" + Escape(yLabel) + "</text>");
    double legendY = top + 10;
    for (const CSeries& s : series) {
        if (s.m_points.empty())
            continue;
        std::string points;
        for (const auto& [x, y] : s.m_points)
            points += Fixed(px(x), 1) + "," + Fixed(py(y), 1) + " ";
        add("<polyline fill=\"none\" stroke=\"" + s.m_strColour +
            "\" stroke-width=\"2\" points=\"" + points + "\"/>");
        for (const auto& [x, y] : s.m_points)
            add("<circle cx=\"" + Fixed(px(x), 1) + "\" cy=\"" + Fixed(py(y), 1) +
                "\" r=\"4\" fill=\"" + s.m_strColour + "\"/>");
        add("<line x1=\"" + Fixed(left + plotW + 14, 1) + "\" y1=\"" + Fixed(legendY, 1) +
            "\" x2=\"" + Fixed(left + plotW + 34, 1) + "\" y2=\"" + Fixed(legendY, 1) +
            "\" stroke=\"" + s.m_strColour + "\" stroke-width=\"3\"/>");
        add("<text x=\"" + Fixed(left + plotW + 40, 1) + "\" y=\"" + Fixed(legendY + 4, 1) + "\">" +
            Escape(s.m_strName) + "</text>");
        legendY += 20;
    }
    // The values beside their points; at one size, labels closer than a line are spread.
    std::map<long, std::vector<std::tuple<double, std::string, std::string>>> labels;
    for (const CSeries& s : series)
        for (const auto& [x, y] : s.m_points)
            labels[std::lround(px(x))].emplace_back(py(y) - 6, Fixed(y, digits), s.m_strColour);
    for (auto& [x, column] : labels) {
        std::sort(column.begin(), column.end());
        for (std::size_t i = 1; i < column.size(); ++i)
            std::get<0>(column[i]) =
                std::max(std::get<0>(column[i]), std::get<0>(column[i - 1]) + 12);
        for (const auto& [y, text, colour] : column)
            add("<text x=\"" + Fixed(static_cast<double>(x) + 7, 1) + "\" y=\"" + Fixed(y, 1) +
                "\" font-size=\"11\" fill=\"" + colour + "\">" + text + "</text>");
    }
    add("</svg>");
    return svg;
}

// The growth charts, one file each, in --charts; returns the Markdown that shows them.
std::string WriteCharts(const CResults& r, const std::string& folder, const std::string& us) {
    const std::vector<std::string> growth = r.Growth();
    if (folder.empty() || growth.empty())
        return {};
    const std::pair<const char*, const char*> tools[] = {
        {"sitegarner-cli", "#1f6fb4"}, {"GNU Wget", "#c0392b"}, {"HTTrack", "#2a9d4b"}};
    const std::string keys[] = {us, "wget", "httrack"};
    std::vector<CSeries> cpu, memory;
    for (int t = 0; t < 3; ++t) {
        CSeries c{tools[t].first, tools[t].second, {}}, m = c;
        for (const std::string& site : growth) {
            std::string name = "first-" + site + "-" + keys[t];
            double saved = r.Site(site, "saved");
            if (!r.Has(name) || saved <= 0)
                continue;
            c.m_points.emplace_back(saved, 1000 * r.Get(name, "cpu") / saved);
            m.m_points.emplace_back(saved, r.Get(name, "rss_kb") / 1024);
        }
        cpu.push_back(c);
        memory.push_back(m);
    }
    std::string text;
    const std::pair<std::string, std::string> files[] = {
        {"benchmarks-cpu-per-object.svg",
         Chart("CPU per object against site size", "CPU ms per object (user + system)", cpu, 2)},
        {"benchmarks-memory.svg",
         Chart("Peak resident memory against site size", "peak resident MB", memory, 0)}};
    for (const auto& [file, svg] : files) {
        if (svg.empty())
            continue;
        std::ofstream(folder + "/" + file) << svg;
        text += "![" + std::string(file == files[0].first ? "CPU per object" : "Peak memory") +
                " against site size, the three tools](" + file + ")\n\n";
    }
    return text;
}

// ---- the figures against their goals ----

class CFigures {
public:
    explicit CFigures(std::string& out) : m_out(out) {}
    void Head(const std::string& columns, const std::string& rule) {
        m_out += columns + "\n" + rule + "\n";
    }
    void Row(const std::vector<std::string>& cells) {
        std::string line = "|";
        for (const std::string& cell : cells)
            line += " " + cell + " |";
        m_out += line + "\n";
    }

private:
    std::string& m_out;
};

const char* Verdict(bool measured, bool met) {
    return !measured ? "not measured" : met ? "**met**" : "**not met**";
}

int Report(const CArgs& args) {
    CResults r = ReadResults(args);
    const double pause = 0.05;
    const std::string top = r.m_meta.count("top_threads") ? r.m_meta["top_threads"] : "30";
    const std::string us = "sg-" + top;
    std::string out;
    auto line = [&](const std::string& text) { out += text + "\n"; };
    auto cpu = [&](const std::string& name) {
        return r.Has(name) ? Fixed(r.Get(name, "cpu"), 2) + " s" : std::string("-");
    };
    auto rss = [&](const std::string& name) {
        return r.Has(name) ? Fixed(r.Get(name, "rss_kb") / 1024, 1) + " MB" : std::string("-");
    };
    auto ratio = [&](const std::string& a, const std::string& b, const std::string& key) {
        return r.Has(a) && r.Has(b) ? Ratio(r.Get(a, key), r.Get(b, key)) : std::string("-");
    };
    auto within = [&](const std::string& a, const std::string& b, const std::string& key,
                      double most) {
        return r.Has(a) && r.Has(b) && r.Get(b, key) > 0 && r.Get(a, key) <= most * r.Get(b, key);
    };
    auto both = [&](const std::string& a, const std::string& b) { return r.Has(a) && r.Has(b); };

    // ---- first copies, CPU and memory ----
    line("## The figures that matter");
    line("");
    line(
        "First copies. CPU is user plus system time, the median of the repeats; ratios are ours to "
        "the peer's (below 1 is better for us). HTTrack runs with " +
        r.m_meta["httrack_sockets"] + " connections (its default).");
    line("");
    CFigures table(out);
    table.Head("| figure | sitegarner-cli | GNU Wget | HTTrack | / Wget | / HTTrack | goal | |",
               "|---|---|---|---|---|---|---|---|");
    auto cpuRow = [&](const std::string& figure, const std::string& phase, const std::string& site,
                      const std::string& goal, double most) {
        const std::string a = phase + "-" + site + "-" + us, w = phase + "-" + site + "-wget",
                          h = phase + "-" + site + "-httrack";
        table.Row({figure, cpu(a), cpu(w), cpu(h), ratio(a, w, "cpu"), ratio(a, h, "cpu"), goal,
                   Verdict(both(a, w), within(a, w, "cpu", most))});
    };
    cpuRow("CPU, generated site of " + Fixed(r.Site("small", "saved"), 0) + " small objects, " +
               top + " threads",
           "first", "small", "at most 1.0x Wget (then 0.5x)", 1.0);
    cpuRow("CPU, same, pinned to 2 cores (all three tools)", "pinned", "small", "at most 1.0x Wget",
           1.0);
    cpuRow("CPU, python3-doc (" + Fixed(r.Site("docs", "saved"), 0) + " objects)", "first", "docs",
           "under 0.25x Wget", 0.25);
    cpuRow("CPU, bench site (" + Fixed(r.Site("bench", "saved"), 0) + " objects, " +
               MB(r.Site("bench", "bytes")) + " MB, large pages)",
           "first", "bench", "at most 0.25x Wget", 0.25);
    {
        const std::string a = "first-small-" + us, w = "first-small-wget",
                          h = "first-small-httrack";
        table.Row({"peak resident, generated site of small objects", rss(a), rss(w), rss(h),
                   ratio(a, w, "rss_kb"), ratio(a, h, "rss_kb"), "at most 1.5x Wget",
                   Verdict(both(a, w), within(a, w, "rss_kb", 1.5))});
    }
    const std::vector<std::string> growth = r.Growth();
    if (!growth.empty()) {
        const std::string big = growth.back(), base = growth.front();
        const std::string a = "first-" + big + "-" + us, w = "first-" + big + "-wget",
                          h = "first-" + big + "-httrack";
        table.Row({"peak resident, " + Size(r.Site(big, "saved")) + " objects", rss(a), rss(w),
                   rss(h), ratio(a, w, "rss_kb"), ratio(a, h, "rss_kb"), "at most Wget's",
                   Verdict(both(a, w), within(a, w, "rss_kb", 1.0))});
        // The slope between the smallest and the largest growth site: what each object adds
        // above what the threads and the program hold at any size.
        // KB (of 1,000 bytes) per object; NaN when a run is missing.
        auto slope = [&](const std::string& tool) {
            const std::string x = "first-" + base + "-" + tool, y = "first-" + big + "-" + tool;
            double objects = r.Site(big, "saved") - r.Site(base, "saved");
            return r.Has(x) && r.Has(y) && objects > 0
                       ? (r.Get(y, "rss_kb") - r.Get(x, "rss_kb")) * 1.024 / objects
                       : std::nan("");
        };
        auto kb = [](double v) { return std::isnan(v) ? std::string("-") : Fixed(v, 2) + " KB"; };
        auto slopeRatio = [&](double mine, double theirs) {
            return std::isnan(mine) || std::isnan(theirs) || theirs <= 0 ? std::string("-")
                                                                         : Ratio(mine, theirs);
        };
        const double ours = slope(us);
        table.Row({"resident memory per object above the base (" + Size(r.Site(base, "saved")) +
                       " to " + Size(r.Site(big, "saved")) + ")",
                   kb(ours), kb(slope("wget")), kb(slope("httrack")),
                   slopeRatio(ours, slope("wget")), slopeRatio(ours, slope("httrack")),
                   "under 0.5 KB", Verdict(!std::isnan(ours), ours < 0.5)});
        // CPU per object at every growth point: flat (largest within 20 % of smallest) and at
        // most Wget's at each.
        std::string sizes, perUs, perWget, perHttrack, toWget, toHttrack;
        double lowest = 1e300, highest = 0;
        bool measured = true, belowWget = true;
        for (const std::string& site : growth) {
            double saved = std::max(1.0, r.Site(site, "saved"));
            const std::string x = "first-" + site + "-" + us, y = "first-" + site + "-wget",
                              z = "first-" + site + "-httrack";
            auto ms = [&](const std::string& name) {
                return r.Has(name) ? Fixed(1000 * r.Get(name, "cpu") / saved, 2) : std::string("-");
            };
            const std::string sep = sizes.empty() ? "" : " / ";
            sizes += sep + Size(saved);
            perUs += sep + ms(x);
            perWget += sep + ms(y);
            perHttrack += sep + ms(z);
            toWget += sep + ratio(x, y, "cpu");
            toHttrack += sep + ratio(x, z, "cpu");
            measured = measured && both(x, y);
            belowWget = belowWget && within(x, y, "cpu", 1.0);
            if (r.Has(x)) {
                lowest = std::min(lowest, r.Get(x, "cpu") / saved);
                highest = std::max(highest, r.Get(x, "cpu") / saved);
            }
        }
        table.Row({"CPU per object, " + sizes + " objects", perUs + " ms", perWget + " ms",
                   perHttrack + " ms", toWget, toHttrack,
                   "flat (largest within 20 % of smallest), and at most Wget's",
                   Verdict(measured, belowWget && highest <= 1.2 * lowest)});
        const double threads = r.Get(a, "threads");
        const double floor = threads > 0 ? r.Site(big, "saved") * pause / threads : 0;
        table.Row({"wall / pause floor, " + Size(r.Site(big, "saved")) + " objects",
                   r.Has(a) && floor > 0 ? Ratio(r.Get(a, "wall"), floor) : "-",
                   r.Has(w) ? Fixed(r.Get(w, "wall"), 1) + " s wall" : "-",
                   r.Has(h) ? Fixed(r.Get(h, "wall"), 1) + " s wall" : "-", "-", "-",
                   "at most 1.03",
                   Verdict(r.Has(a) && floor > 0, r.Get(a, "wall") <= 1.03 * floor)});
    }
    if (r.m_micro.count("scan_rewrite_mbps")) {
        std::string extra;
        if (r.m_micro.count("scan_rewrite_known_mbps"))
            extra += "links known " + Fixed(r.m_micro["scan_rewrite_known_mbps"], 0);
        if (r.m_micro.count("scan_tokenizer_mbps"))
            extra += std::string(extra.empty() ? "" : ", ") + "tokenizer alone " +
                     Fixed(r.m_micro["scan_tokenizer_mbps"], 0);
        table.Row({"page scanner with rewriting, one pinned core",
                   Fixed(r.m_micro["scan_rewrite_mbps"], 1) + " MB/s" +
                       (extra.empty() ? "" : " (" + extra + ")"),
                   "-", "-", "-", "-", "250 MB/s",
                   Verdict(true, r.m_micro["scan_rewrite_mbps"] >= 250)});
    } else {
        table.Row({"page scanner with rewriting, one pinned core", "-", "-", "-", "-", "-",
                   "250 MB/s", Verdict(false, false)});
    }
    line("");

    // ---- refreshes and the crawl index ----
    line(
        "Refreshes, side by side: sitegarner-cli with its default settings (resuming on), GNU Wget "
        "as `wget --mirror`, which implies `-N` (timestamping), and HTTrack's `--update`. Shares "
        "are "
        "of the same tool's own first copy of the same site; requests per object count every "
        "request "
        "against the objects the first copy saved.");
    line("");
    table.Head("| figure | sitegarner-cli | Wget -N | HTTrack --update | goal | |",
               "|---|---|---|---|---|---|");
    for (const std::string site : {"small", "docs"}) {
        const std::string tools[] = {us + "-on", "wget", "httrack"};
        const std::string firsts[] = {us, "wget", "httrack"};
        const std::string where = site == std::string("small") ? "generated site" : "python3-doc";
        const double saved = std::max(1.0, r.Site(site, "saved"));
        if (!r.Has("refresh-" + site + "-" + tools[0]) && !r.Has("edit-" + site + "-" + tools[0]))
            continue;
        std::vector<std::string> requests{"refresh unchanged, requests per object, " + where},
            bodies{"refresh unchanged, body bytes / first copy's, " + where},
            cpus{"refresh unchanged, CPU / first copy's, " + where},
            fetched{"after " + r.m_meta["changed_percent"] + " % changed, objects sent whole, " +
                    where};
        for (int t = 0; t < 3; ++t) {
            const std::string refresh = "refresh-" + site + "-" + tools[t],
                              first = "first-" + site + "-" + firsts[t],
                              edit = "edit-" + site + "-" + tools[t];
            requests.push_back(r.Has(refresh)
                                   ? Fixed(r.Get(refresh, "requests") / saved, 3) + " (" +
                                         Fixed(r.Get(refresh, "requests"), 0) + ")"
                                   : "-");
            bodies.push_back(
                both(refresh, first) ? Percent(r.Get(refresh, "body"), r.Get(first, "body")) : "-");
            cpus.push_back(
                both(refresh, first) ? Percent(r.Get(refresh, "cpu"), r.Get(first, "cpu")) : "-");
            fetched.push_back(r.Has(edit)
                                  ? Fixed(r.Get(edit, "changed_whole"), 0) + " of " +
                                        Fixed(r.Get(edit, "changed"), 0) + " changed, " +
                                        Fixed(r.Get(edit, "unchanged_whole"), 0) + " unchanged"
                                  : "-");
        }
        const std::string refresh = "refresh-" + site + "-" + tools[0],
                          first = "first-" + site + "-" + us,
                          edit = "edit-" + site + "-" + tools[0];
        // One request per address the first copy asked for (its missing pages and redirections
        // included), no more.
        requests.push_back("1 (the first copy: " +
                           (r.Has(first) ? Fixed(r.Get(first, "requests") / saved, 3) : "-") + ")");
        requests.push_back(
            Verdict(both(refresh, first), r.Get(refresh, "requests") <= r.Get(first, "requests")));
        bodies.push_back("under 1 %");
        bodies.push_back(
            Verdict(both(refresh, first), r.Get(refresh, "body") < 0.01 * r.Get(first, "body")));
        cpus.push_back("under 10 %");
        cpus.push_back(
            Verdict(both(refresh, first), r.Get(refresh, "cpu") < 0.1 * r.Get(first, "cpu")));
        fetched.push_back("exactly the changed ones");
        fetched.push_back(
            Verdict(r.Has(edit), r.Get(edit, "changed_whole") == r.Get(edit, "changed") &&
                                     r.Get(edit, "unchanged_whole") == 0));
        table.Row(requests);
        table.Row(bodies);
        table.Row(cpus);
        table.Row(fetched);
    }
    if (!r.m_index.empty()) {
        auto slowdown = [&](const std::string& key) {
            double on = Num(r.m_index, key + "_on"), off = Num(r.m_index, key + "_off");
            return off > 0 ? 100 * (on / off - 1) : 1e300;
        };
        for (const std::string key : {"wall", "cpu"}) {
            double s = slowdown(key);
            table.Row({"crawl slowdown with the index, " + Fixed(Num(r.m_index, "links"), 0) +
                           " links met, " + (key == std::string("wall") ? "wall" : "CPU"),
                       s < 1e299 ? (s >= 0 ? "+" : "") + Fixed(s, 1) + " %" : "-", "-", "-",
                       "under 5 %", Verdict(s < 1e299, s < 5)});
        }
    }
    {
        std::string sizes;
        for (const std::string& site : std::vector<std::string>{"small", "docs"}) {
            const std::string name = "first-" + site + "-" + us;
            if (r.Has(name) && r.Get(name, "index_bytes") > 0)
                sizes +=
                    std::string(sizes.empty() ? "" : "; ") +
                    Fixed(r.Get(name, "index_bytes") / std::max(1.0, r.Site(site, "saved")), 0) +
                    " bytes (" + SiteLabel(r, site) + ")";
        }
        if (!growth.empty()) {
            const std::string name = "first-" + growth.back() + "-" + us;
            if (r.Has(name) && r.Get(name, "index_bytes") > 0)
                sizes += std::string(sizes.empty() ? "" : "; ") +
                         Fixed(r.Get(name, "index_bytes") /
                                   std::max(1.0, r.Site(growth.back(), "saved")),
                               0) +
                         " bytes (" + Size(r.Site(growth.back(), "saved")) + " objects)";
        }
        if (!sizes.empty())
            table.Row({"crawl index size per saved object", sizes, "-", "-", "-", "-"});
    }
    line("");
    out += WriteCharts(r, args.Get("charts"), us);

    // ---- the runs in full ----
    line("## First copies");
    line("");
    line(
        "Pause floor: saved objects x 50 ms / threads (only sitegarner-cli pauses between "
        "objects).");
    line("");
    line(
        "| site | run | wall s | wall / floor | CPU s | CPU / Wget | CPU / HTTrack | peak RSS MB | "
        "RSS / Wget | requests | bodies MB | connections | objects fetched twice | files | "
        "broken local links |");
    line("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|");
    for (const std::string phase : {"first", "pinned"})
        for (const std::string& name : Runs(r, phase)) {
            CRunName parts = ParseName(name);
            const double saved = r.Site(parts.m_strSite, "saved");
            const std::string wget = phase + std::string("-") + parts.m_strSite + "-wget",
                              httrack = phase + std::string("-") + parts.m_strSite + "-httrack";
            double threads = parts.m_strTool.rfind("sg-", 0) == 0 ? r.Get(name, "threads") : 0;
            std::string floor =
                threads > 0 ? Ratio(r.Get(name, "wall"), saved * pause / threads) : "-";
            line("| " + SiteLabel(r, parts.m_strSite) + " | " + Label(name, r) + " | " +
                 Fixed(r.Get(name, "wall"), 2) + " | " + floor + " | " +
                 Fixed(r.Get(name, "cpu"), 2) + " | " +
                 (name == wget ? "1" : ratio(name, wget, "cpu")) + " | " +
                 (name == httrack ? "1" : ratio(name, httrack, "cpu")) + " | " +
                 Fixed(r.Get(name, "rss_kb") / 1024, 1) + " | " +
                 (name == wget ? "1" : ratio(name, wget, "rss_kb")) + " | " +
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
        "sitegarner-cli on the generated sites the references to what the site lacks or "
        "robots.txt closes are not counted (the peers name those objects differently, so theirs "
        "are counted in full).");
    line("");

    if (!growth.empty()) {
        line("## Growth: CPU and memory per object as the site grows");
        line("");
        line(
            "The same generated shape (small objects, no large pages) at each size. Resident "
            "memory per object above the base is the slope of peak resident memory from the "
            "smallest to the largest site.");
        line("");
        line(
            "| objects saved | run | wall s | wall / floor | CPU s | CPU ms per object | peak RSS "
            "MB | "
            "requests | files | broken local links |");
        line("|---|---|---|---|---|---|---|---|---|---|");
        for (const std::string& site : growth)
            for (const std::string& name : Runs(r, "first", site)) {
                const double saved = std::max(1.0, r.Site(site, "saved"));
                double threads =
                    ParseName(name).m_strTool.rfind("sg-", 0) == 0 ? r.Get(name, "threads") : 0;
                line("| " + Fixed(saved, 0) + " | " + Label(name, r) + " | " +
                     Fixed(r.Get(name, "wall"), 2) + " | " +
                     (threads > 0 ? Ratio(r.Get(name, "wall"), saved * pause / threads) : "-") +
                     " | " + Fixed(r.Get(name, "cpu"), 2) + " | " +
                     Fixed(1000 * r.Get(name, "cpu") / saved, 3) + " | " +
                     Fixed(r.Get(name, "rss_kb") / 1024, 1) + " | " +
                     Fixed(r.Get(name, "requests"), 0) + " | " +
                     Fixed(r.Get(name, "saved_files"), 0) + " | " +
                     Fixed(r.Get(name, "broken"), 0) + " |");
            }
        line("");
    }

    auto refreshTable = [&](const std::string& phase, const std::string& site,
                            const std::string& title, bool edited) {
        std::vector<std::string> names = Runs(r, phase, site);
        if (names.empty())
            return;
        line("## " + title);
        line("");
        line(
            "| run | wall s | CPU s | CPU / first copy's | requests | requests per object | "
            "conditional | 304 | 206 | page bodies MB | binary bodies MB | bodies / first copy's | "
            "connections | unchanged objects sent whole |" +
            std::string(edited ? " changed objects sent whole |" : ""));
        line(std::string("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|") +
             (edited ? "---|" : ""));
        for (const std::string& name : names) {
            std::string tool = ParseName(name).m_strTool;
            if (tool.rfind("sg-", 0) == 0)
                tool = tool.substr(0, tool.rfind('-'));
            const std::string first = "first-" + site + "-" + tool;
            line("| " + Label(name, r) + " | " + Fixed(r.Get(name, "wall"), 2) + " | " +
                 Fixed(r.Get(name, "cpu"), 2) + " | " +
                 (r.Has(first) ? Percent(r.Get(name, "cpu"), r.Get(first, "cpu")) : "-") + " | " +
                 Fixed(r.Get(name, "requests"), 0) + " | " +
                 Fixed(r.Get(name, "requests") / std::max(1.0, r.Site(site, "saved")), 3) + " | " +
                 Fixed(r.Get(name, "conditional"), 0) + " | " + Fixed(r.Get(name, "s304"), 0) +
                 " | " + Fixed(r.Get(name, "s206"), 0) + " | " + MB(r.Get(name, "body_pages")) +
                 " | " + MB(r.Get(name, "body_binaries")) + " | " +
                 (r.Has(first) ? Percent(r.Get(name, "body"), r.Get(first, "body")) : "-") + " | " +
                 Fixed(r.Get(name, "connections"), 0) + " | " +
                 Fixed(r.Get(name, "unchanged_whole"), 0) +
                 (edited ? " | " + Fixed(r.Get(name, "changed_whole"), 0) + " of " +
                               Fixed(r.Get(name, "changed"), 0)
                         : std::string()) +
                 " |");
        }
        line("");
    };
    for (const std::string site : {"small", "docs"}) {
        refreshTable("refresh", site, "Refresh of the unchanged site: " + SiteLabel(r, site),
                     false);
        refreshTable("edit", site,
                     "Refresh after " + r.m_meta["changed_percent"] +
                         " % of the objects changed: " + SiteLabel(r, site) + " (" +
                         Fixed(r.Site(site, "changed"), 0) + " files)",
                     true);
    }

    if (!r.m_index.empty()) {
        line("## The crawl index's cost");
        line("");
        std::string crawlArgs = r.m_index["args"];
        std::replace(crawlArgs.begin(), crawlArgs.end(), ',', ' ');
        line("`sitegarner_bench_crawl --index " + crawlArgs +
             "` (pages, binaries, threads, repeats): first copies in one process with the crawl "
             "index and without, taking turns; medians.");
        line("");
        line("| crawl | wall s | CPU s |");
        line("|---|---|---|");
        for (const std::string mode : {"off", "on"})
            line(std::string("| ") + (mode == std::string("on") ? "with" : "without") +
                 " the index | " + Fixed(Num(r.m_index, "wall_" + mode), 2) + " | " +
                 Fixed(Num(r.m_index, "cpu_" + mode), 2) + " |");
        line("");
    }

    if (!r.m_parts.empty()) {
        line("## How long each part took");
        line("");
        line("| part | minutes |");
        line("|---|---|");
        double total = 0;
        for (const auto& [part, seconds] : r.m_parts) {
            line("| " + part + " | " + Fixed(seconds / 60, 1) + " |");
            total += seconds;
        }
        line("| all | " + Fixed(total / 60, 1) + " |");
        line("");
    }
    std::fputs(out.c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        CArgs::Fail("usage: sitegarner_bench_tool port|site|settings|log|check|tree|report ...");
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
    if (command == "tree")
        return Tree(args);
    if (command == "report")
        return Report(args);
    CArgs::Fail("unknown command " + command);
}
