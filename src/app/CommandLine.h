#pragma once

#include <string>
#include <vector>

// The program's own command line: a file name (a profile, a batch file or an address) and the
// switches "logurls" and "q". A parameter that begins with "-" is a switch, its name the rest.
// One that begins with "/" is a switch only when its name is one of the program's own, so
// that an absolute path can be named.
struct CCommandLine {
    // The first parameter that is no switch; empty when there is none.
    std::string m_strFileName;
    // Parameters after it that are no switches (the desktop program ignores them).
    std::vector<std::string> m_laterFiles;
    // "q", exactly: quit when the download is over.
    bool m_bCommandLineMode = false;
    // "logurls", in any case: the URL log was opened while parsing.
    bool m_bUrlLog = false;
    // Switches this program does not handle, with their leading "-" or "/", for the front
    // end's own handling (the terminal front end refuses them).
    std::vector<std::string> m_otherSwitches;
};

// Parses the parameters after the program name. "logurls" opens the URL log at once;
// "q" logs "Command-Line mode activated." as information.
CCommandLine ParseCommandLine(const std::vector<std::string>& args);
// Whether the parameter is one of the program's own switches ("logurls", "q").
bool IsProgramSwitch(const std::string& arg);
