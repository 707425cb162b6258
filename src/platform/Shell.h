#pragma once

#include <string>

// Desktop and locale facilities of the user's session.
namespace shell {

// The desktop folder, else the home folder; never ends with "/".
std::string GetDesktopFolder();
// Current local date and time as the user's locale writes them (short date, then time).
std::string LocalDateTimeText();
// The system browser's user agent; empty where the system keeps none.
std::string GetBrowserUserAgent();
// Name of the running program's executable file (without its folder).
std::string GetExecutableName();

}  // namespace shell
