#pragma once

#include <cstdint>
#include <string_view>

// A 64-bit hash of bytes under a secret key drawn at random once per process (SipHash-2-4).
// Tables keyed by text from outside (addresses found on pages) hash with it, so that a page
// cannot choose keys that all land in one bucket: it cannot know the key. Safe on any thread.
std::uint64_t KeyedHash(std::string_view bytes);
