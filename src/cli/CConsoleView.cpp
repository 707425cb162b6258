/*
 * Shows log entries and thread status on a terminal or a plain stream. Each Refresh empties the
 * log queue, sends errors to one stream and other entries to the other, then brings the status up
 * to date. On an interactive terminal the status lines stand last and m_nDrawn counts them, so
 * EraseStatus must run before anything else is printed, or the next erasing would remove the wrong
 * lines. Finish is the closing call.
 */
#include "cli/CConsoleView.h"

#include <string_view>

#include "common/Log.h"
#include "common/StrUtil.h"

CConsoleView::CConsoleView(std::FILE* out, bool interactive, bool printStatus, std::FILE* err)
    : m_pOut(out), m_bInteractive(interactive), m_bPrintStatus(printStatus), m_pErr(err) {}

// Log entries arrive as bare strings, so their wording alone tells errors from information: "Batch
// entry 'x' cannot be read" is an error, "Read 3 entries in batch file" is not. Rewording a logged
// message can therefore change its stream and whether quiet mode shows it.
bool CConsoleView::IsErrorEntry(const std::string& text) {
    static const char* const kBeginnings[] = {
        "Error ",        "Failed to ",
        "Status: ",      "Timed out ",
        "Access denied", "Unable to ",
        "Cannot ",       "Time limit exceeded.",
        "Nothing to do", "Batch entry ",
        "Batch file ",   "Line ",
        "A serious ",    "Connection to the internet failed.",
    };
    for (const char* beginning : kBeginnings)
        if (text.rfind(beginning, 0) == 0)
            return true;
    return text.find(" is larger than the maximum object size") != std::string::npos;
}

void CConsoleView::PrintListed(const std::string& line) {
    if (m_bInteractive)
        EraseStatus();
    std::fprintf(m_pOut, "%s\n", Clean(line).c_str());
    std::fflush(m_pOut);
}

// Line breaks become spaces too, which keeps each entry and each status line on a single line, as
// the count in m_nDrawn requires. The result is never longer than the input.
std::string CConsoleView::Clean(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        unsigned char u = static_cast<unsigned char>(text[i]);
        if (u < 0x80) {
            out += u < 0x20 || u == 0x7F ? ' ' : text[i];
            ++i;
            continue;
        }
        std::size_t n = Utf8SequenceLength(std::string_view(text).substr(i));
        // U+0080 to U+009F are the C1 controls (CSI among them); a stray byte of that range
        // is one to a terminal that does not read UTF-8.
        if (n == 2 && u == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // The pair C2 9B becomes one space, while C3 A9 is a letter and is copied whole below.
            out += ' ';
        } else if (n > 0) {
            out.append(text, i, n);
        } else {
            // No valid sequence starts here: a stray 9B becomes a space and a stray E9 is kept.
            // Setting n to 1 moves the loop on; with 0 it would never end.
            out += u <= 0x9F ? ' ' : text[i];
            n = 1;
        }
        i += n;
    }
    return out;
}

// Leaves the cursor where the first status line stood and the count at 0, so a second call does
// nothing.
void CConsoleView::EraseStatus() {
    // Up one line and clear it, once per status line drawn.
    for (; m_nDrawn > 0; --m_nDrawn)
        std::fputs("\033[1A\033[2K\r", m_pOut);
}

void CConsoleView::DrawStatus() {
    std::vector<std::string> lines = m_status;
    if (!m_strTotals.empty())
        lines.push_back(m_strTotals);
    // One column is left free so that a line does not wrap; a wrapped line would take two rows but
    // count as one. At a width of 80, a line over 79 is cut to 76 plus "...". Widths of 20 or less
    // are not used, and 150 applies instead.
    const std::size_t width = m_nWidth > 20 ? static_cast<std::size_t>(m_nWidth) - 1 : 150;
    for (const std::string& line : lines) {
        std::string shown = Clean(line);
        if (shown.size() > width)
            shown = Truncate(shown, width - 3) + "...";
        std::fprintf(m_pOut, "%s\n", shown.c_str());
        ++m_nDrawn;
    }
    m_strDrawnTotals = m_strTotals;
}

void CConsoleView::Refresh() {
    std::vector<std::string> lines;
    bool changed = CollectThreadStatus(lines);
    std::string entry;
    bool logged = false;
    while (GetLogQueue().PopFront(entry)) {
        const bool error = IsErrorEntry(entry);
        // The entry has already left the queue, so quiet and listing modes drop it instead of
        // letting the queue grow. Errors are printed in every mode.
        if (!error && (m_bQuiet || m_bListing))
            continue;
        // Once is enough: after the first printed entry no status is on screen until DrawStatus
        // puts it below the new entries.
        if (!logged && m_bInteractive)
            EraseStatus();
        logged = true;
        if (error) {
            // Whatever the log printed before it comes first, on a terminal shared by both.
            std::fflush(m_pOut);
            std::fprintf(m_pErr, "%s\n", Clean(entry).c_str());
            std::fflush(m_pErr);
        } else {
            std::fprintf(m_pOut, "%s\n", Clean(entry).c_str());
        }
    }
    if (m_bQuiet || m_bListing) {
        std::fflush(m_pOut);
        return;
    }
    if (m_bInteractive) {
        if (changed || logged || m_strTotals != m_strDrawnTotals) {
            if (!logged)
                EraseStatus();
            // When only log entries or totals are new, the old m_status is kept and drawn again.
            if (changed)
                m_status = std::move(lines);
            DrawStatus();
        }
    } else if (changed && m_bPrintStatus) {
        // Each line is compared with the one in the same place last time: after "a", "b", the
        // lines "a", "c" and an empty third print only "[c]".
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (i >= m_status.size() || m_status[i] != lines[i])
                if (!lines[i].empty())
                    std::fprintf(m_pOut, "[%s]\n", Clean(lines[i]).c_str());
        m_status = std::move(lines);
    }
    std::fflush(m_pOut);
}

void CConsoleView::Finish() {
    // Prints what is still queued before the status is erased for good, so the last log entries
    // are not lost.
    Refresh();
    if (m_bInteractive)
        EraseStatus();
    std::fflush(m_pOut);
}
