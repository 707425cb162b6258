#include "cli/CConsoleView.h"

#include "common/Log.h"

CConsoleView::CConsoleView(std::FILE* out, bool interactive, bool printStatus)
    : m_pOut(out), m_bInteractive(interactive), m_bPrintStatus(printStatus) {}

std::string CConsoleView::Clean(const std::string& text) {
    std::string out(text);
    for (char& c : out) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            c = ' ';
    }
    return out;
}

void CConsoleView::EraseStatus() {
    // Up one line and clear it, once per status line drawn.
    for (; m_nDrawn > 0; --m_nDrawn)
        std::fputs("\033[1A\033[2K\r", m_pOut);
}

void CConsoleView::DrawStatus() {
    for (const std::string& line : m_status) {
        std::string shown = Clean(line);
        // Long lines would wrap and break the redraw.
        if (shown.size() > 150)
            shown = shown.substr(0, 147) + "...";
        std::fprintf(m_pOut, "%s\n", shown.c_str());
        ++m_nDrawn;
    }
}

void CConsoleView::Refresh() {
    std::vector<std::string> lines;
    bool changed = CollectThreadStatus(lines);
    std::string entry;
    bool logged = false;
    while (GetLogQueue().PopFront(entry)) {
        if (!logged && m_bInteractive)
            EraseStatus();
        logged = true;
        std::fprintf(m_pOut, "%s\n", Clean(entry).c_str());
    }
    if (m_bInteractive) {
        if (changed) {
            if (!logged)
                EraseStatus();
            m_status = std::move(lines);
            DrawStatus();
        } else if (logged) {
            DrawStatus();
        }
    } else if (changed && m_bPrintStatus) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (i >= m_status.size() || m_status[i] != lines[i])
                if (!lines[i].empty())
                    std::fprintf(m_pOut, "[%s]\n", Clean(lines[i]).c_str());
        m_status = std::move(lines);
    }
    std::fflush(m_pOut);
}

void CConsoleView::Finish() {
    Refresh();
    if (m_bInteractive)
        EraseStatus();
    std::fflush(m_pOut);
}
