// Placeholder bodies, replaced by the robots rules.
#include "engine/CRobotsCache.h"

CRobotsCache g_robots;

void CRobotsRules::AddDisallow(const std::string&) {}
bool CRobotsRules::IsDisallowed(const std::string&) const { return false; }
void SplitFirstSegment(const std::string&, std::string& segment, std::string& rest) {
    segment.clear();
    rest.clear();
}
// Answers true for each server, whether or not rules were ever stored for it.
bool CRobotsCache::Lookup(const std::string&) { return true; }
// Nothing takes over the pointer, so the rules are deleted once the call is over.
void CRobotsCache::Store(const std::string&, std::unique_ptr<CRobotsRules>) {}
bool CRobotsCache::IsAllowed(const std::string&, const std::string&) { return true; }
void CRobotsCache::RemoveAll() {}
