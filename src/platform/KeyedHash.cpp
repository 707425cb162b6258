/*
 * Hashes bytes with libsodium's short hash under one key that the first call draws and the whole
 * process shares. Values differ from run to run, so they must not be stored.
 */
#include "platform/KeyedHash.h"

#include <sodium.h>

#include <random>

namespace {

struct CHashKey {
    unsigned char m_bytes[crypto_shorthash_KEYBYTES];

    CHashKey() {
        // A result of 1 means already initialised, which is fine here.
        if (sodium_init() >= 0) {
            randombytes_buf(m_bytes, sizeof m_bytes);
            return;
        }
        // Without the library's generator the system's still gives a key no page can guess.
        std::random_device device;
        for (unsigned char& b : m_bytes)
            b = static_cast<unsigned char>(device());
    }
};

const CHashKey& Key() {
    static const CHashKey key;
    return key;
}

}  // namespace

std::uint64_t KeyedHash(std::string_view bytes) {
    unsigned char out[crypto_shorthash_BYTES];
    crypto_shorthash(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                     Key().m_bytes);
    std::uint64_t h = 0;
    for (unsigned char b : out)
        h = (h << 8) | b;
    return h;
}
