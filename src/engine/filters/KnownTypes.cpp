#include "engine/filters/KnownTypes.h"

#include <algorithm>
#include <mutex>

namespace {
std::mutex g_knownTypesLock;
std::vector<std::string> g_knownTypes;
}  // namespace

void AddKnownType(const std::string& type) {
    std::lock_guard lock(g_knownTypesLock);
    if (std::find(g_knownTypes.begin(), g_knownTypes.end(), type) == g_knownTypes.end())
        g_knownTypes.push_back(type);
}

std::vector<std::string> GetKnownTypes() {
    std::lock_guard lock(g_knownTypesLock);
    return g_knownTypes;
}
