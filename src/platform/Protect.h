#pragma once

#include <optional>
#include <string>

// Per-user protection of secrets at rest: authenticated encryption with a random key kept in
// the settings folder (file mode 0600, created on first use). A copy of the data taken to
// another user's account cannot be decrypted there.
namespace protect {

// Encrypted bytes (nonce followed by the sealed text); nullopt when no key can be had.
std::optional<std::string> Protect(const std::string& plain);
// The plain text, or nullopt when the bytes are damaged or sealed with another key.
// Never creates a key: without one nothing can be opened.
std::optional<std::string> Unprotect(const std::string& sealed);

// The key file, beside the settings store's file (it follows store::SetFolder).
std::string GetKeyFilePath();

}  // namespace protect
