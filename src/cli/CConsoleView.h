#pragma once

#include <cstdio>
#include <string>
#include <vector>

// What the terminal shows during a crawl: the log as it comes and, below it, one status line
// per download thread and a line of totals. On a terminal the status lines are redrawn in
// place; otherwise the thread lines are printed only when asked for, each change on a line of
// its own, and the totals not at all (logs stay readable). Quiet, it prints nothing.
// Used by the main loop's thread only.
class CConsoleView {
public:
    CConsoleView(std::FILE* out, bool interactive, bool printStatus);

    // Prints the queued log entries and the thread lines that changed.
    void Refresh();
    // Clears the status lines (at the end).
    void Finish();
    // The totals line drawn below the thread lines on a terminal.
    void SetTotals(const std::string& line) { m_strTotals = line; }
    void SetQuiet(bool quiet) { m_bQuiet = quiet; }
    // The terminal's width: longer status lines would wrap and break the redraw.
    void SetWidth(int columns) { m_nWidth = columns; }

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
    bool m_bQuiet = false;
    int m_nWidth = 150;
    std::vector<std::string> m_status;
    std::string m_strTotals;
    std::string m_strDrawnTotals;
    int m_nDrawn = 0;  // status lines on screen below the log
};
