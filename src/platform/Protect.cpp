// Placeholder bodies, replaced by the real protection.
#include "platform/Protect.h"

namespace protect {
std::optional<std::string> Protect(const std::string&) { return std::nullopt; }
std::optional<std::string> Unprotect(const std::string&) { return std::nullopt; }
}  // namespace protect
