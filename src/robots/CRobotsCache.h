#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/BriefMutex.h"

// Paths a server's robots.txt closes to this program: a tree of lower-case path segments.
// The root stands for the server's root; m_bAll refuses every path at and below a node.
// Matching is by whole segments: a rule for /private refuses /private/x, not /privateer.
// Built by one thread, then handed to the cache, which owns it; not locked by itself.
class CRobotsRules {
public:
    // Adds the rule; "*" or a path ending in a separator closes everything below the node.
    // Returns how many nodes the rule created (the parser bounds a tree's size with it).
    std::size_t AddDisallow(std::string_view path);
    bool IsDisallowed(std::string_view path) const;

    std::unordered_map<std::string, std::unique_ptr<CRobotsRules>> m_segments;
    bool m_bAll = false;
};

// First segment of path and the rest: one leading "/" or "\" is skipped, the segment runs to
// the next "/" or "\" (or the end), and the rest starts at that separator. An empty path
// gives an empty segment and an empty rest.
void SplitFirstSegment(const std::string& path, std::string& segment, std::string& rest);

// Reads a robots.txt body, fed in blocks of any size, into the rules that apply to this
// program (records naming "sitegarner" or "*"; rules before any User-agent line apply too).
// Lines end at CR, LF or CR LF; "#" starts a comment up to the line end, also after a value.
// Bounded against hostile files: only the first kMaxBytes are parsed, a line keeps at most
// kMaxLine bytes (a Disallow line cut there is dropped: its path is longer than any address
// this program requests), and rules stop being added once the tree holds kMaxNodes nodes.
class CRobotsParser {
public:
    // RFC 9309 asks crawlers to parse at least the first 500 KiB.
    static constexpr std::size_t kMaxBytes = 500 * 1024;
    // Room for "Disallow: " and the longest object path an address may carry (2084).
    static constexpr std::size_t kMaxLine = 4096;
    // Far above real files (a few thousand nodes); about 250 bytes a node, so 5 MB at most.
    static constexpr std::size_t kMaxNodes = 20000;

    // Sitemap lines kept, each at most kMaxLine bytes (a cut one is dropped).
    static constexpr std::size_t kMaxSitemaps = 50;

    // False once kMaxBytes are consumed and more bytes came: stop reading the body.
    bool Feed(std::string_view block);
    // Ends the body: a last line without a line end counts unless the byte limit cut it or
    // the body broke off (bodyWhole false). The rules, or null when none apply to this program.
    std::unique_ptr<CRobotsRules> Finish(bool bodyWhole = true);
    // The values of the Sitemap lines, as written (they belong to no record), in file order.
    const std::vector<std::string>& Sitemaps() const { return m_sitemaps; }

private:
    void ParseLine();

    std::string m_strLine;
    std::string m_strRawLine;  // the line as written: a sitemap's address keeps its case
    std::vector<std::string> m_sitemaps;
    bool m_bLineCut = false;
    bool m_bFirstLine = true;
    std::size_t m_nBytes = 0;
    bool m_bFull = false;
    bool m_bApplies = true;
    bool m_bInAgents = false;  // the last field line was User-agent: a group's header goes on
    std::size_t m_nNodes = 0;
    std::unique_ptr<CRobotsRules> m_upRules;
};

// The cache key of a server: scheme, lower-case host and port, because a robots file covers
// only the scheme, host and port it is served from (RFC 9309).
std::string RobotsOrigin(std::string_view host, std::uint16_t port, bool secure);
// The same into origin (its buffer reused).
void RobotsOriginInto(std::string& origin, std::string_view host, std::uint16_t port, bool secure);

// The rules of every server asked in this program run, kept until the program ends.
// Threads: m_lock guards the map and every rules tree in it; each operation holds it for its
// whole run, walks of a rules tree included, so no tree is deleted while another thread walks it.
class CRobotsCache {
public:
    CRobotsCache();

    // Whether the server (a RobotsOrigin) was asked before.
    bool Lookup(const std::string& server);
    // Records the rules for a server (null: none); replaces and deletes earlier ones. sitemaps:
    // the addresses its Sitemap lines named.
    void Store(const std::string& server, std::unique_ptr<CRobotsRules> rules,
               std::vector<std::string> sitemaps = {});
    // The sitemaps the server's robots file named (none when it was not read).
    std::vector<std::string> Sitemaps(const std::string& server);
    // True unless the server has rules and they refuse the path (compared in lower case).
    bool IsAllowed(const std::string& server, std::string_view path);
    // False while no server has rules: then every path is allowed, without a look-up.
    bool HasAnyRules() const { return m_bAnyRules.load(std::memory_order_acquire); }
    void RemoveAll();

private:
    CBriefMutex m_lock;                    // held for each link a worker checks
    std::atomic<bool> m_bAnyRules{false};  // written under m_lock
    std::unordered_map<std::string, std::unique_ptr<CRobotsRules>> m_map;
    std::unordered_map<std::string, std::vector<std::string>> m_sitemaps;
};
