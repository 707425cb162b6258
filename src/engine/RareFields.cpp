#include "engine/RareFields.h"

#include <mutex>
#include <unordered_map>

#include "engine/CVisitedTable.h"

namespace {

struct CSharedTexts {
    std::mutex lock;
    std::unordered_map<std::string, std::size_t, CUrlKeyHash> holders;
};

CSharedTexts& SharedTexts() {
    static CSharedTexts* texts = new CSharedTexts;  // never destroyed: links may outlive main
    return *texts;
}

}  // namespace

const std::string& CSharedText::Get() const {
    static const std::string empty;
    return m_pEntry ? m_pEntry->first : empty;
}

void CSharedText::Set(std::string_view text) {
    if (m_pEntry && m_pEntry->first == text)
        return;
    Release();
    if (text.empty())
        return;
    CSharedTexts& texts = SharedTexts();
    std::lock_guard guard(texts.lock);
    auto [it, added] = texts.holders.try_emplace(std::string(text), 0);
    ++it->second;
    m_pEntry = &*it;
}

void CSharedText::SetAs(const CSharedText& other) {
    if (m_pEntry == other.m_pEntry)
        return;
    Release();
    if (!other.m_pEntry)
        return;
    std::lock_guard guard(SharedTexts().lock);
    ++other.m_pEntry->second;
    m_pEntry = other.m_pEntry;
}

void CSharedText::Release() {
    if (!m_pEntry)
        return;
    CSharedTexts& texts = SharedTexts();
    std::lock_guard guard(texts.lock);
    if (--m_pEntry->second == 0)
        texts.holders.erase(texts.holders.find(m_pEntry->first));
    m_pEntry = nullptr;
}
