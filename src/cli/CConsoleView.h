#pragma once

#include <cstdio>
#include <string>
#include <vector>

// What the terminal shows during a crawl: the log as it comes and, below it, one status line
// per download thread. On a terminal the status lines are redrawn in place; otherwise they are
// printed only when asked for, each change on a line of its own (logs stay readable).
// Used by the main loop's thread only.
class CConsoleView {
public:
    CConsoleView(std::FILE* out, bool interactive, bool printStatus);

    // Prints the queued log entries and the thread lines that changed.
    void Refresh();
    // Clears the status lines (at the end).
    void Finish();

    // Server-supplied text may hold terminal control sequences: every control character, C0
    // and C1 (U+0080 to U+009F, and stray bytes 0x80 to 0x9F), becomes a space before it
    // reaches the terminal. Other UTF-8 characters are kept.
    static std::string Clean(const std::string& text);

private:
    void EraseStatus();
    void DrawStatus();

    std::FILE* m_pOut;
    bool m_bInteractive;
    bool m_bPrintStatus;
    std::vector<std::string> m_status;
    int m_nDrawn = 0;  // status lines on screen below the log
};
