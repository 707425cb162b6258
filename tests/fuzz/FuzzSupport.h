#pragma once

// What the fuzz targets share: a reader of the fuzzer's bytes and the checks that end a run.
// A failed check prints what broke and aborts, which the fuzzer takes for a finding and saves
// the input of; the replay program of the normal suite fails on it the same way.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#define FUZZ_CHECK(condition, detail)                         \
    do {                                                      \
        if (!(condition))                                     \
            FuzzFail(__FILE__, __LINE__, #condition, detail); \
    } while (false)

[[noreturn]] inline void FuzzFail(const char* file, int line, const char* condition,
                                  const std::string& detail) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::string shown;
    for (unsigned char c : detail)
        shown += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c))
                                       : "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) +
                                             "0123456789abcdef"[c & 15];
    std::fprintf(stderr, "  %s\n", shown.c_str());
    std::abort();
}

// Takes the fuzzer's bytes from the front: small choices first, the text last.
class CFuzzInput {
public:
    CFuzzInput(const std::uint8_t* data, std::size_t size)
        : m_text(reinterpret_cast<const char*>(data), size) {}

    std::uint8_t Byte() {
        if (m_text.empty())
            return 0;
        auto b = static_cast<std::uint8_t>(m_text.front());
        m_text.remove_prefix(1);
        return b;
    }
    bool Bit() { return (Byte() & 1) != 0; }
    // Up to the first byte equal to stop (which is dropped), or everything left.
    std::string Until(char stop) {
        std::size_t at = m_text.find(stop);
        std::string part(m_text.substr(0, at));
        m_text.remove_prefix(at == std::string_view::npos ? m_text.size() : at + 1);
        return part;
    }
    std::string Rest() {
        std::string rest(m_text);
        m_text = {};
        return rest;
    }
    bool Empty() const { return m_text.empty(); }

private:
    std::string_view m_text;
};

// Offsets that cut text into blocks, from seed bytes: 1 to 4096 bytes each.
inline std::vector<std::size_t> BlockCuts(CFuzzInput& in, std::size_t size) {
    std::vector<std::size_t> cuts;
    std::uint32_t x = in.Byte() | (in.Byte() << 8) | 1u;
    for (std::size_t at = 0; at < size;) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Mostly small blocks, so that boundaries fall inside tags, escapes and line ends.
        std::size_t length = 1 + (x % 8 == 0 ? x % 4096 : x % 64);
        at += length;
        if (at < size)
            cuts.push_back(at);
    }
    return cuts;
}

// The parts of a local path between separators ("/" and "\" alike).
inline std::vector<std::string> PathSegments(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            parts.emplace_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// Whether path lies below folder (which ends with "/") and nothing in it can lead elsewhere:
// no "." or ".." part, no NUL byte that would end the path early for the system.
inline bool StaysBelow(const std::string& folder, const std::string& path) {
    if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
        return false;
    if (path.find('\0') != std::string::npos)
        return false;
    for (const std::string& part : PathSegments(std::string_view(path).substr(folder.size())))
        if (part == "." || part == "..")
            return false;
    return true;
}
