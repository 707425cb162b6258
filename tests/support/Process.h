#pragma once

#include <string>
#include <vector>

// A program run to its end by a test: its exit status and what it printed.
struct CProcessResult {
    int m_nExit = -1;  // -1: it could not be started, or it was killed at the time limit
    std::string m_strOut, m_strErr;
};

// Runs argv[0] (a path, or a name looked up on PATH) with exactly the environment given, no
// standard input, and kills it once it has run timeoutSeconds.
CProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          int timeoutSeconds);

// The program's path when PATH (of this process) has it, else empty.
std::string FindOnPath(const std::string& name);
