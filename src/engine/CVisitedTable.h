#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CLink;

// Hashes keys with a hash keyed at random per process, so that a page cannot fill one bucket
// with addresses it made to collide; keys compare byte for byte.
struct CUrlKeyHash {
    std::size_t operator()(const std::string& key) const noexcept;
};

// Every address of a crawl, each with its one link. Nearly every address is the address of its
// link (without the fragment): such an entry keeps no text of its own but the link and the
// key's hash, and compares against the link's address. The few others (the old address of a
// link that moved, an address registered for another link) keep their text.
//
// Not locked: the engine's visited lock guards it, and every change of a registered link's
// address is made under that lock after AddressChanging.
class CVisitedTable {
public:
    explicit CVisitedTable(std::size_t initialSlots);

    // Registers link under its own key; when the key is taken, returns the link that has it.
    CLink* Insert(CLink* link);
    CLink* Find(std::string_view key) const;
    // Registers link under key, replacing any earlier entry.
    void Set(std::string_view key, CLink* link);
    // The link's address is about to change: the key it stood under keeps leading to it.
    void AddressChanging(const CLink& link);
    void Clear();
    std::size_t Size() const { return m_nUsed + m_other.size(); }
    // Every entry's link (a link under two keys comes twice).
    void CollectLinks(std::vector<CLink*>& links) const;

private:
    struct Slot {
        std::uint64_t hash = 0;
        CLink* link = nullptr;  // null: free
    };
    static std::uint64_t HashOf(std::string_view key);
    // The slot holding key (hashed as hash) among the links' own keys, or npos.
    std::size_t FindSlot(std::string_view key, std::uint64_t hash) const;
    void PutSlot(std::uint64_t hash, CLink* link);
    // Into the first free slot of its run; the table has room.
    void Place(const Slot& slot);
    void EraseSlot(std::size_t index);
    void Grow();

    // Open addressing with linear probing; the size is a power of two.
    std::size_t m_nInitialSlots = 16;
    std::vector<Slot> m_slots;
    std::size_t m_nUsed = 0;
    std::unordered_map<std::string, CLink*, CUrlKeyHash> m_other;
};
