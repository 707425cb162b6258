#pragma once

#include <cstdint>
#include <string>

#include "common/Log.h"
#include "common/StrUtil.h"

// How many links the page being scanned on this thread may still take (the setting "most
// links taken from one page"). A page of endless references would otherwise make a link, a
// visited-table entry and a written reference of every one of them. One scan runs at a time on
// a download thread, so the budget is the thread's; outside a scan nothing is counted.
class CPageLinkBudget {
public:
    // limit 0: no limit. When the scan ends, what was left out of the page at url is logged.
    CPageLinkBudget(int limit, const std::string& url)
        : m_nLimit(limit), m_strUrl(url), m_pOuter(Current()) {
        Current() = this;
    }
    ~CPageLinkBudget() {
        Current() = m_pOuter;
        if (m_nLeftOut > 0)
            LogMessage(
                StrFormat("Took the first %llu links of %s; %llu more were left out (the "
                          "most links taken from one page).",
                          static_cast<unsigned long long>(m_nTaken), m_strUrl.c_str(),
                          static_cast<unsigned long long>(m_nLeftOut)));
    }
    CPageLinkBudget(const CPageLinkBudget&) = delete;
    CPageLinkBudget& operator=(const CPageLinkBudget&) = delete;

    // The budget of the scan running on this thread, or none.
    static CPageLinkBudget*& Current() {
        thread_local CPageLinkBudget* current = nullptr;
        return current;
    }

    // Whether one more link may be taken; a reference refused is counted as left out.
    bool MayTake() {
        if (m_nLimit <= 0 || m_nTaken < static_cast<std::uint64_t>(m_nLimit))
            return true;
        ++m_nLeftOut;
        return false;
    }
    void Took() { ++m_nTaken; }
    std::uint64_t Taken() const { return m_nTaken; }
    std::uint64_t LeftOut() const { return m_nLeftOut; }

private:
    int m_nLimit;
    std::string m_strUrl;
    std::uint64_t m_nTaken = 0;
    std::uint64_t m_nLeftOut = 0;
    CPageLinkBudget* m_pOuter;
};
