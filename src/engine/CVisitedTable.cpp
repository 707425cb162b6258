#include "engine/CVisitedTable.h"

#include "engine/CLink.h"
#include "platform/KeyedHash.h"

namespace {

// The key a Find of this thread last missed (empty: none yet), and its hash: a miss is mostly
// followed by the Insert of a new link under that key. The hash is the same for every table of
// the process.
thread_local std::string t_missedKey;
thread_local std::uint64_t t_missedHash = 0;

}  // namespace

std::size_t CUrlKeyHash::operator()(const std::string& key) const noexcept {
    return static_cast<std::size_t>(KeyedHash(key));
}

CVisitedTable::CVisitedTable(std::size_t initialSlots) {
    while (m_nInitialSlots < initialSlots)
        m_nInitialSlots *= 2;
    m_slots.resize(m_nInitialSlots);
}

std::uint64_t CVisitedTable::HashOf(std::string_view key) {
    // A new link's address is empty until it is first set, and each setting asks for it.
    static const std::uint64_t kEmpty = KeyedHash({});
    return key.empty() ? kEmpty : KeyedHash(key);
}

std::size_t CVisitedTable::FindSlot(std::string_view key, std::uint64_t hash) const {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (!slot.link)
            return std::string::npos;
        if (slot.hash == hash && slot.link->VisitedKey() == key)
            return i;
    }
}

void CVisitedTable::PutSlot(std::uint64_t hash, CLink* link) {
    // At most three quarters full, so that probes stay short.
    if ((m_nUsed + 1) * 4 > m_slots.size() * 3)
        Grow();
    Place({hash, link});
    ++m_nUsed;
}

void CVisitedTable::Place(const Slot& slot) {
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = slot.hash & mask;
    while (m_slots[i].link)
        i = (i + 1) & mask;
    m_slots[i] = slot;
}

void CVisitedTable::Grow() {
    std::vector<Slot> old(m_slots.size() * 2);
    old.swap(m_slots);
    for (const Slot& slot : old)
        if (slot.link)
            Place(slot);
}

void CVisitedTable::EraseSlot(std::size_t index) {
    // Later entries of the run move back into the gap when their own slot allows, so that no
    // probe stops early at it.
    const std::size_t mask = m_slots.size() - 1;
    std::size_t gap = index;
    for (std::size_t i = (gap + 1) & mask; m_slots[i].link; i = (i + 1) & mask) {
        const std::size_t home = m_slots[i].hash & mask;
        // Distances from the home slot, around the end: the entry may fill the gap when the
        // gap is no farther from home than the entry is.
        if (((gap - home) & mask) < ((i - home) & mask)) {
            m_slots[gap] = m_slots[i];
            gap = i;
        }
    }
    m_slots[gap] = {};
    --m_nUsed;
}

CLink* CVisitedTable::Insert(CLink* link) {
    const std::string_view key = link->VisitedKey();
    const std::uint64_t hash = !key.empty() && key == t_missedKey ? t_missedHash : HashOf(key);
    if (std::size_t i = FindSlot(key, hash); i != std::string::npos)
        return m_slots[i].link;
    if (!m_other.empty()) {
        auto it = m_other.find(std::string(key));
        if (it != m_other.end())
            return it->second;
    }
    PutSlot(hash, link);
    return nullptr;
}

CLink* CVisitedTable::Find(std::string_view key) const {
    const std::uint64_t hash = HashOf(key);
    if (std::size_t i = FindSlot(key, hash); i != std::string::npos)
        return m_slots[i].link;
    if (!m_other.empty()) {
        auto it = m_other.find(std::string(key));
        if (it != m_other.end())
            return it->second;
    }
    t_missedKey.assign(key);
    t_missedHash = hash;
    return nullptr;
}

void CVisitedTable::Set(std::string_view key, CLink* link) {
    const std::uint64_t hash = HashOf(key);
    if (std::size_t i = FindSlot(key, hash); i != std::string::npos)
        EraseSlot(i);
    if (link->VisitedKey() == key) {
        m_other.erase(std::string(key));
        PutSlot(hash, link);
    } else {
        m_other[std::string(key)] = link;
    }
}

void CVisitedTable::AddressChanging(const CLink& link) {
    if (m_nUsed == 0)
        return;
    const std::string_view key = link.VisitedKey();
    const std::size_t i = FindSlot(key, HashOf(key));
    if (i == std::string::npos || m_slots[i].link != &link)
        return;
    m_other.emplace(std::string(key), m_slots[i].link);
    EraseSlot(i);
}

void CVisitedTable::Clear() {
    // Back to the first size: a cleared table keeps no memory of the last crawl's size.
    std::vector<Slot>(m_nInitialSlots).swap(m_slots);
    m_nUsed = 0;
    m_other.clear();
}

void CVisitedTable::CollectLinks(std::vector<CLink*>& links) const {
    links.reserve(links.size() + Size());
    for (const Slot& slot : m_slots)
        if (slot.link)
            links.push_back(slot.link);
    for (const auto& [key, link] : m_other)
        links.push_back(link);
}
