/*
 * Turns a robots.txt body into a tree of closed path segments and answers, per server, whether a
 * path may be requested. The parser gathers bytes into lines, tracks which record it is in, and
 * passes the values of Disallow lines that apply to AddDisallow. Finish gives the tree away, and
 * Store keeps it under the server's key. IsAllowed folds a path to lower case and walks that tree
 * under the cache's lock.
 */
#include "robots/CRobotsCache.h"

#include <charconv>

#include "common/StrUtil.h"

namespace {

// Both results are views into the caller's text. path is taken by value, so a caller may pass one
// variable as both path and rest to step through it: "/a/b" gives "a" and "/b", then "b" and an
// empty rest.
void Split(std::string_view path, std::string_view& segment, std::string_view& rest) {
    std::size_t start = !path.empty() && IsPathSeparator(path[0]) ? 1 : 0;
    std::size_t end = start;
    while (end < path.size() && !IsPathSeparator(path[end]))
        ++end;
    segment = path.substr(start, end - start);
    rest = path.substr(end);
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

void SplitFirstSegment(const std::string& path, std::string& segment, std::string& rest) {
    std::string_view seg, tail;
    Split(path, seg, tail);
    segment.assign(seg);
    rest.assign(tail);
}

// Walks down the tree, making the nodes that are lacking. After "/a/b" on a bare root has returned
// 2, "/a/c" returns 1, as the node for "a" is shared; "/" closes the root itself and returns 0.
std::size_t CRobotsRules::AddDisallow(std::string_view path) {
    std::size_t created = 0;
    CRobotsRules* node = this;
    for (;;) {
        if (path == "*")
            break;
        std::string_view segment;
        Split(path, segment, path);
        if (segment.empty())
            break;
        std::unique_ptr<CRobotsRules>& child = node->m_segments[std::string(segment)];
        if (!child) {
            child = std::make_unique<CRobotsRules>();
            ++created;
        }
        node = child.get();
    }
    node->m_bAll = true;
    return created;
}

bool CRobotsRules::IsDisallowed(std::string_view path) const {
    const CRobotsRules* node = this;
    for (;;) {
        // Tested before the next segment is taken, so a closed node refuses its own path too. With
        // only a rule for /a/b, the path /a runs out at an open node and is allowed.
        if (node->m_bAll)
            return true;
        std::string_view segment;
        Split(path, segment, path);
        if (segment.empty())
            return false;
        auto it = node->m_segments.find(std::string(segment));
        if (it == node->m_segments.end())
            return false;
        node = it->second.get();
    }
}

bool CRobotsParser::Feed(std::string_view block) {
    if (m_bFull)
        return false;
    for (char c : block) {
        // Only a byte beyond the limit sets m_bFull: a body of exactly kMaxBytes still counts as
        // whole, and Finish may parse its last line.
        if (m_nBytes == kMaxBytes) {
            m_bFull = true;
            return false;
        }
        ++m_nBytes;
        if (c == '\r' || c == '\n') {
            // CR LF gives an extra empty line, which changes nothing.
            ParseLine();
        } else if (m_strLine.size() < kMaxLine) {
            m_strLine += Lower(c);
            m_strRawLine += c;
        } else {
            m_bLineCut = true;
        }
    }
    return true;
}

std::unique_ptr<CRobotsRules> CRobotsParser::Finish(bool bodyWhole) {
    // A line cut short is not known whole: its path could be a different one.
    if (bodyWhole && !m_bFull)
        ParseLine();
    m_strLine.clear();
    m_strRawLine.clear();
    return std::move(m_upRules);
}

void CRobotsParser::ParseLine() {
    // A value cut by the line limit is complete only when its comment began before the cut.
    bool valueWhole = !m_bLineCut || m_strLine.find('#') != std::string::npos;
    std::string_view line = CutAtFirstOf(m_strLine, "#");
    // pos stays an offset from the start of the line, byte order mark included, so it also fits
    // m_strRawLine, from which a sitemap's address is taken.
    std::size_t pos = 0;
    // Editors may start the file with a UTF-8 byte order mark.
    if (m_bFirstLine && line.substr(0, 3) == "\xef\xbb\xbf")
        pos = 3;
    m_bFirstLine = false;
    while (pos < line.size() && IsWhite(line[pos]))
        ++pos;
    std::size_t nameStart = pos;
    while (pos < line.size() && ((line[pos] >= 'a' && line[pos] <= 'z') || line[pos] == '-'))
        ++pos;
    std::string_view name = line.substr(nameStart, pos - nameStart);
    while (pos < line.size() && IsWhite(line[pos]))
        ++pos;
    if (!name.empty() && pos < line.size() && line[pos] == ':') {
        std::string value = TrimWhite(line.substr(pos + 1));
        // m_bInAgents tells a header that goes on from a new one. For agents "a" and "*" on two
        // lines in a row, m_bApplies goes false, then true; after a Disallow or Allow line the
        // next User-agent starts afresh.
        if (name == "user-agent") {
            bool names = value.find("sitegarner") != std::string::npos ||
                         value.find('*') != std::string::npos;
            // Consecutive User-agent lines open one record, which applies when any names us.
            m_bApplies = m_bInAgents ? (m_bApplies || names) : names;
            m_bInAgents = true;
        } else if (name == "sitemap") {
            // A group's lines go on across it: it belongs to none.
            if (valueWhole && !value.empty() && m_sitemaps.size() < kMaxSitemaps)
                m_sitemaps.push_back(TrimWhite(
                    std::string_view(m_strRawLine).substr(pos + 1, line.size() - pos - 1)));
        } else if (name == "disallow" || name == "allow") {
            m_bInAgents = false;
            if (name == "disallow" && m_bApplies && valueWhole && !value.empty() &&
                m_nNodes < kMaxNodes) {
                if (!m_upRules) {
                    m_upRules = std::make_unique<CRobotsRules>();
                    // AddDisallow doesn't count the root, so it is counted here. The node limit is
                    // tested before a rule is added, so one rule may pass it by its own segments.
                    ++m_nNodes;
                }
                m_nNodes += m_upRules->AddDisallow(value);
            }
        }
    }
    m_strLine.clear();
    m_strRawLine.clear();
    m_bLineCut = false;
}

std::string RobotsOrigin(std::string_view host, std::uint16_t port, bool secure) {
    std::string origin;
    RobotsOriginInto(origin, host, port, secure);
    return origin;
}

void RobotsOriginInto(std::string& origin, std::string_view host, std::uint16_t port, bool secure) {
    origin.assign(secure ? "https://" : "http://");
    for (char c : host)
        origin += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    // Room for the five digits of 65535; to_chars writes no ending zero, hence the append by
    // range.
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, unsigned{port}).ptr;
    origin.append(1, ':').append(digits, end);
}

CRobotsCache::CRobotsCache() : m_map(17) {}

bool CRobotsCache::Lookup(const std::string& server) {
    std::lock_guard lock(m_lock);
    return m_map.find(server) != m_map.end();
}

void CRobotsCache::Store(const std::string& server, std::unique_ptr<CRobotsRules> rules,
                         std::vector<std::string> sitemaps) {
    std::lock_guard lock(m_lock);
    // Raised under the lock, before the tree is in the map: a thread that sees the flag and calls
    // IsAllowed waits for the lock and then finds the rules. Storing null later doesn't lower it;
    // RemoveAll does.
    if (rules)
        m_bAnyRules.store(true, std::memory_order_release);
    m_map[server] = std::move(rules);
    m_sitemaps[server] = std::move(sitemaps);
}

std::vector<std::string> CRobotsCache::Sitemaps(const std::string& server) {
    std::lock_guard lock(m_lock);
    auto it = m_sitemaps.find(server);
    return it == m_sitemaps.end() ? std::vector<std::string>() : it->second;
}

bool CRobotsCache::IsAllowed(const std::string& server, std::string_view path) {
    std::lock_guard lock(m_lock);
    auto it = m_map.find(server);
    // Asked for every reference of every page: most servers have no rules to fold the case for.
    if (it == m_map.end() || !it->second)
        return true;
    thread_local std::string lower;
    lower.assign(path);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return !it->second->IsDisallowed(lower);
}

void CRobotsCache::RemoveAll() {
    std::lock_guard lock(m_lock);
    m_bAnyRules.store(false, std::memory_order_release);
    m_map.clear();
    m_sitemaps.clear();
}
