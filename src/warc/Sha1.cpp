/*
 * Computes SHA-1 over input that arrives in pieces and writes digests as Base32 text. Update
 * gathers bytes in m_buffer until 64 are there and passes whole blocks to Block, which folds them
 * into m_state. Final sends its padding through the same Update, so the state is used up
 * afterwards and can take no more data.
 */
#include "warc/Sha1.h"

#include <cstring>

namespace {

std::uint32_t Rotl(std::uint32_t x, int n) {
    // n has to stay between 1 and 31, since shifting a 32-bit value by 32 is undefined; the
    // callers pass 1, 5 and 30.
    return (x << n) | (x >> (32 - n));
}

}  // namespace

CSha1::CSha1() : m_state{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u} {}

void CSha1::Block(const std::uint8_t* block) {
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = static_cast<std::uint32_t>(block[i * 4]) << 24 |
               static_cast<std::uint32_t>(block[i * 4 + 1]) << 16 |
               static_cast<std::uint32_t>(block[i * 4 + 2]) << 8 | block[i * 4 + 3];
    for (int i = 16; i < 80; ++i)
        w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3], e = m_state[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        std::uint32_t t = Rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = t;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
}

void CSha1::Update(const void* data, std::size_t size) {
    auto p = static_cast<const std::uint8_t*>(data);
    m_nBytes += size;
    // A partly filled buffer is topped up first, so blocks keep their order. With 10 bytes waiting
    // and 100 arriving, 54 complete the block and the other 46 are buffered below.
    if (m_nBuffered) {
        std::size_t take = std::min(size, sizeof m_buffer - m_nBuffered);
        std::memcpy(m_buffer + m_nBuffered, p, take);
        m_nBuffered += take;
        p += take;
        size -= take;
        if (m_nBuffered < sizeof m_buffer)
            return;
        Block(m_buffer);
        m_nBuffered = 0;
    }
    for (; size >= 64; p += 64, size -= 64)
        Block(p);
    if (size) {
        std::memcpy(m_buffer, p, size);
        m_nBuffered = size;
    }
}

std::array<std::uint8_t, 20> CSha1::Final() {
    // Taken before the padding goes in, because Update counts the padding in m_nBytes too.
    std::uint64_t bits = m_nBytes * 8;
    std::uint8_t pad[72] = {0x80};
    // Pads up to 8 bytes short of a block end, which the length fills. 3 buffered bytes get 53 + 8
    // and end at 64; 60 get 60 + 8 and end at 128. The longest case, 56 buffered, needs 64 + 8 =
    // 72 bytes, the size of pad.
    std::size_t padLength = (m_nBuffered < 56 ? 56 : 120) - m_nBuffered;
    for (int i = 0; i < 8; ++i)
        pad[padLength + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    Update(pad, padLength + 8);
    std::array<std::uint8_t, 20> out{};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            out[static_cast<std::size_t>(i * 4 + j)] =
                static_cast<std::uint8_t>(m_state[i] >> (24 - 8 * j));
    return out;
}

std::string CSha1::FinalLabel() {
    std::array<std::uint8_t, 20> digest = Final();
    return "sha1:" + Base32Encode(digest.data(), digest.size());
}

std::string Base32Encode(const std::uint8_t* data, std::size_t size) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (std::size_t i = 0; i < size; ++i) {
        buffer = (buffer << 8) | data[i];
        bits += 8;
        // Only the low "bits" bits of buffer are still pending; older ones may shift out at the
        // top.
        while (bits >= 5) {
            out += kAlphabet[(buffer >> (bits - 5)) & 31];
            bits -= 5;
        }
    }
    // Left-over bits are filled with zeros on the right: the single byte 0xFF gives "7", then 111
    // becomes 11100 = 28, "4", and padding makes it "74======".
    if (bits > 0)
        out += kAlphabet[(buffer << (5 - bits)) & 31];
    while (out.size() % 8)
        out += '=';
    return out;
}
