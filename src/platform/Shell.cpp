// Placeholder bodies, replaced by the real desktop facilities.
#include "platform/Shell.h"

#include <cstdlib>

namespace shell {
std::string GetDesktopFolder() {
    const char* home = std::getenv("HOME");
    return home ? home : "/tmp";
}
std::string LocalDateTimeText() { return {}; }
std::string GetBrowserUserAgent() { return {}; }
std::string GetExecutableName() { return "sitegarner"; }
}  // namespace shell
