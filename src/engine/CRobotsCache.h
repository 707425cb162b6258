#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

// Paths a server's robots.txt closes to this program: a tree of lower-case path segments.
// Built by one thread, then handed to the cache, which owns it.
class CRobotsRules {
public:
    void AddDisallow(const std::string& path);
    bool IsDisallowed(const std::string& path) const;

    std::unordered_map<std::string, std::unique_ptr<CRobotsRules>> m_segments;
    bool m_bAll = false;
};

// First segment of path and the rest (which starts at the separator after the segment).
void SplitFirstSegment(const std::string& path, std::string& segment, std::string& rest);

// The rules of every server asked in this program run. Every operation holds m_lock for its
// whole run, walks of a rules tree included.
class CRobotsCache {
public:
    // Whether the server (lower case) was asked before.
    bool Lookup(const std::string& server);
    // Records the rules for a server (null: none); replaces and deletes earlier ones.
    void Store(const std::string& server, std::unique_ptr<CRobotsRules> rules);
    bool IsAllowed(const std::string& server, const std::string& path);
    void RemoveAll();

private:
    std::mutex m_lock;
    std::unordered_map<std::string, std::unique_ptr<CRobotsRules>> m_map;
};

extern CRobotsCache g_robots;
