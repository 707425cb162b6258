#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// SHA-1, fed in pieces: what archive readers expect in a record's digests. Not for secrets.
class CSha1 {
public:
    CSha1();
    void Update(const void* data, std::size_t size);
    void Update(std::string_view text) { Update(text.data(), text.size()); }
    // The 20-byte digest; the object is spent afterwards.
    std::array<std::uint8_t, 20> Final();
    // "sha1:" and the digest in Base32 (RFC 4648, upper case, no padding needed for 20 bytes).
    std::string FinalLabel();

private:
    void Block(const std::uint8_t* block);

    std::uint32_t m_state[5];
    std::uint64_t m_nBytes = 0;
    std::uint8_t m_buffer[64];
    std::size_t m_nBuffered = 0;
};

std::string Base32Encode(const std::uint8_t* data, std::size_t size);
