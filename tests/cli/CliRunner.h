#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

class CTempDir;

// sitegarner-cli run as a user runs it: HOME and the configuration folder inside a folder of
// the test's, bounded in time (killed after 60 s).
struct CRun {
    int m_nExit = -1;
    std::string m_strOut, m_strErr;
};

struct CRunOptions {
    // Folder the program runs in; empty: the test's own.
    std::string m_strCwd;
    // Standard output is a terminal of this many columns (0: a pipe).
    int m_nTerminalColumns = 0;
    // Called with the output so far after each read; may signal the process.
    std::function<void(pid_t pid, const std::string& out)> m_onOutput;
};

CRun RunCli(const CTempDir& dir, const std::vector<std::string>& args,
            const CRunOptions& options = {});

// Stores settings for the program in dir: the defaults, with the save folder dir/saved.
void WriteSettings(const CTempDir& dir);
// The path of the settings file that WriteSettings wrote.
std::string SettingsFile(const CTempDir& dir);
