#pragma once

#include <cstdio>
#include <string>
#include <vector>

// What the terminal shows during a crawl: the log as it comes and, below it, one status line
// per download thread and a line of totals. On a terminal the status lines are redrawn in
// place; otherwise the thread lines are printed only when asked for, each change on a line of
// its own, and the totals not at all (logs stay readable). Errors and warnings go to the error
// stream, whatever else is shown.
// Used by the main loop's thread only.
class CConsoleView {
public:
    // Errors and warnings of the log go to err, the rest to out.
    CConsoleView(std::FILE* out, bool interactive, bool printStatus, std::FILE* err = stderr);

    // Prints the queued log entries and the thread lines that changed.
    void Refresh();
    // Clears the status lines (at the end).
    void Finish();
    // The totals line drawn below the thread lines on a terminal.
    void SetTotals(const std::string& line) { m_strTotals = line; }
    // Quiet: the errors and warnings alone, no log, no status lines.
    void SetQuiet(bool quiet) { m_bQuiet = quiet; }
    // The list of saved files takes the place of the log on out (errors still go to err).
    void SetListing(bool listing) { m_bListing = listing; }
    // One line of that list.
    void PrintListed(const std::string& line);
    // The terminal's width: longer status lines would wrap and break the redraw.
    void SetWidth(int columns) { m_nWidth = columns; }

    // Server-supplied text may hold terminal control sequences: every control character, C0
    // and C1 (U+0080 to U+009F, and stray bytes 0x80 to 0x9F), becomes a space before it
    // reaches the terminal. Other UTF-8 characters are kept.
    static std::string Clean(const std::string& text);
    // Whether a log entry tells of an error or a warning (a failed object, a refused
    // connection, the time limit, a batch entry that cannot run), which goes to the error
    // stream.
    static bool IsErrorEntry(const std::string& text);

private:
    void EraseStatus();
    void DrawStatus();

    std::FILE* m_pOut;
    bool m_bInteractive;
    bool m_bPrintStatus;
    std::FILE* m_pErr;
    bool m_bQuiet = false;
    bool m_bListing = false;
    int m_nWidth = 150;
    std::vector<std::string> m_status;
    std::string m_strTotals;
    std::string m_strDrawnTotals;
    int m_nDrawn = 0;  // status lines on screen below the log
};
