#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// Members that most of a big crawl's links never fill (a base tag's path, the places of a
// redirection, the references of a scanned page): one pointer while empty, the value on the
// heap once it has one. They read as the string or vector they stand for.

class CRareString {
public:
    const std::string& Get() const { return m_p ? *m_p : None(); }
    operator const std::string&() const { return Get(); }
    bool empty() const { return !m_p; }
    std::size_t size() const { return Get().size(); }
    const char* c_str() const { return Get().c_str(); }
    void clear() { m_p.reset(); }
    CRareString& operator=(std::string text) {
        if (text.empty())
            m_p.reset();
        else if (m_p)
            *m_p = std::move(text);
        else
            m_p = std::make_unique<std::string>(std::move(text));
        return *this;
    }

    // The empty text an empty one reads as.
    static const std::string& None() {
        static const std::string empty;
        return empty;
    }

private:
    std::unique_ptr<std::string> m_p;
};

template <class T>
class CRareVector {
public:
    bool empty() const { return !m_p || m_p->empty(); }
    std::size_t size() const { return m_p ? m_p->size() : 0; }
    T* begin() { return m_p ? m_p->data() : nullptr; }
    T* end() { return m_p ? m_p->data() + m_p->size() : nullptr; }
    const T* begin() const { return m_p ? m_p->data() : nullptr; }
    const T* end() const { return m_p ? m_p->data() + m_p->size() : nullptr; }
    T& operator[](std::size_t i) { return (*m_p)[i]; }
    const T& operator[](std::size_t i) const { return (*m_p)[i]; }
    void push_back(T value) {
        if (!m_p)
            m_p = std::make_unique<std::vector<T>>();
        m_p->push_back(std::move(value));
    }
    void clear() { m_p.reset(); }

private:
    std::unique_ptr<std::vector<T>> m_p;
};

// The same for plain values (the references a saved page wrote: a big crawl keeps one list
// per page until it ends): one pointer while empty, then one block with the count, the room
// and the values, grown by halves while it fills; Compact gives the spare room back.
template <class T>
class CRareArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    CRareArray() = default;
    ~CRareArray() { std::free(m_p); }
    CRareArray(const CRareArray&) = delete;
    CRareArray& operator=(const CRareArray&) = delete;

    bool empty() const { return size() == 0; }
    std::size_t size() const { return m_p ? m_p->size : 0; }
    T* begin() { return Items(); }
    T* end() { return Items() + size(); }
    const T* begin() const { return Items(); }
    const T* end() const { return Items() + size(); }
    T& operator[](std::size_t i) { return Items()[i]; }
    const T& operator[](std::size_t i) const { return Items()[i]; }
    void push_back(const T& value) {
        const std::size_t count = size();
        if (!m_p || count == m_p->room)
            Resize(count < 4 ? 4 : count + count / 2);
        std::memcpy(static_cast<void*>(Items() + count), &value, sizeof(T));
        m_p->size = static_cast<std::uint32_t>(count + 1);
    }
    // Keeps the first count values.
    void resize_down(std::size_t count) {
        if (count < size())
            m_p->size = static_cast<std::uint32_t>(count);
    }
    void clear() {
        std::free(m_p);
        m_p = nullptr;
    }
    void Compact() {
        if (empty())
            clear();
        else if (m_p->room != m_p->size)
            Resize(m_p->size);
    }

private:
    struct Block {
        std::uint32_t size;
        std::uint32_t room;
    };
    static constexpr std::size_t kHead = (sizeof(Block) + alignof(T) - 1) / alignof(T) * alignof(T);
    T* Items() const {
        return m_p ? reinterpret_cast<T*>(reinterpret_cast<char*>(m_p) + kHead) : nullptr;
    }
    void Resize(std::size_t room) {
        if (room > UINT32_MAX)
            throw std::bad_alloc();
        const std::size_t count = size();
        void* p = std::realloc(m_p, kHead + room * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        m_p = static_cast<Block*>(p);
        m_p->size = static_cast<std::uint32_t>(count);
        m_p->room = static_cast<std::uint32_t>(room);
    }
    Block* m_p = nullptr;
};

// A text kept in one heap block after its length, without a std::string's header and spare
// room: one pointer. For texts that are set whole, then read.
class CCompactText {
public:
    std::string_view Get() const {
        if (!m_p)
            return {};
        std::uint32_t size;
        std::memcpy(&size, m_p.get(), sizeof size);
        return std::string_view(m_p.get() + sizeof size, size);
    }
    void Set(std::string_view text) {
        if (text.empty() || text.size() > UINT32_MAX) {
            m_p.reset();
            return;
        }
        const auto size = static_cast<std::uint32_t>(text.size());
        // Filled before the old block goes: text may lie in it.
        auto block = std::make_unique_for_overwrite<char[]>(sizeof size + size);
        std::memcpy(block.get(), &size, sizeof size);
        text.copy(block.get() + sizeof size, size);
        m_p = std::move(block);
    }
    bool empty() const { return !m_p; }
    void clear() { m_p.reset(); }
    CCompactText& operator=(std::string_view text) {
        Set(text);
        return *this;
    }

private:
    std::unique_ptr<char[]> m_p;
};

// The same for two members of one object that often hold one text (a page's title, and the
// title its display text showed at its last update): they share the block, which counts its
// holders. Both live under one lock of their owner's, so the count needs no atomics.
class CPairedText {
public:
    CPairedText() = default;
    ~CPairedText() { Release(); }
    CPairedText(const CPairedText&) = delete;
    CPairedText& operator=(const CPairedText&) = delete;

    std::string_view Get() const {
        return m_p ? std::string_view(reinterpret_cast<const char*>(m_p + 1), m_p->size)
                   : std::string_view();
    }
    void Set(std::string_view text) {
        Block* made = nullptr;
        if (!text.empty()) {
            if (text.size() > UINT32_MAX)
                throw std::length_error("text");
            // Filled before the old block goes: text may lie in it.
            made = static_cast<Block*>(::operator new(sizeof(Block) + text.size()));
            made->holders = 1;
            made->size = static_cast<std::uint32_t>(text.size());
            text.copy(reinterpret_cast<char*>(made + 1), text.size());
        }
        Release();
        m_p = made;
    }
    // Holds other's text, the same block.
    void ShareOf(const CPairedText& other) {
        if (m_p == other.m_p)
            return;
        Release();
        m_p = other.m_p;
        if (m_p)
            ++m_p->holders;
    }
    bool empty() const { return !m_p; }
    void clear() { Release(); }
    CPairedText& operator=(std::string_view text) {
        Set(text);
        return *this;
    }

private:
    struct Block {
        std::uint32_t holders;
        std::uint32_t size;
    };
    void Release() {
        if (m_p && --m_p->holders == 0)
            ::operator delete(m_p);
        m_p = nullptr;
    }
    Block* m_p = nullptr;
};

// A text that many links hold alike (the folder of their local files, a MIME type): kept once
// in a table of the program's while any link holds it. The holder's own lock guards the
// object; the table has a lock of its own, a leaf.
class CSharedText {
public:
    CSharedText() = default;
    ~CSharedText() { Release(); }
    CSharedText(const CSharedText&) = delete;
    CSharedText& operator=(const CSharedText&) = delete;

    const std::string& Get() const;
    void Set(std::string_view text);
    // The same text as other holds, without looking it up.
    void SetAs(const CSharedText& other);
    // Trades texts with other, without the table.
    void Swap(CSharedText& other) noexcept { std::swap(m_pEntry, other.m_pEntry); }

private:
    void Release();
    std::pair<const std::string, std::size_t>* m_pEntry = nullptr;  // the text and its holders
};
