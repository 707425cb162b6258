#pragma once

#include <string>

// Desktop and locale facilities of the user's session. Safe to call from any thread.
namespace shell {

// The desktop folder when it exists, else the home folder; never ends with "/".
std::string GetDesktopFolder();
// Current local date and time as the user's locale writes them: the short date, a space, and
// the time with its seconds (without the time zone).
std::string LocalDateTimeText();
// The system browser's user agent; empty where the system keeps none (always, here).
std::string GetBrowserUserAgent();
// Name of the running program's executable file (without its folder).
std::string GetExecutableName();

}  // namespace shell
