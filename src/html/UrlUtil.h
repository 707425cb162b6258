#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Free functions on addresses, local paths and tag text. None keeps state; all are safe on any
// thread.

// Splits an http or https address into server, object ("/" at least; query and fragment kept)
// and port (the scheme's default when none is named). A text without a scheme is retried with
// "http://" and then "https://" in front; when a prefixed form splits, url is replaced by it.
// False for any other scheme and for text that does not parse.
bool CrackUrl(std::string& url, std::string& server, std::string& object,
              std::uint16_t* port = nullptr);
// Whether the address is https (after CrackUrl has accepted it).
bool IsSecureUrl(std::string_view url);

// Both parse, name the same port, and the same server and object ignoring case.
bool IsSameUrl(const std::string& a, const std::string& b);

// Resolves link against base (RFC 3986 reference resolution), decoding percent-escapes in the
// result and encoding nothing. False when the result would exceed 299 characters or the
// texts cannot be combined.
bool CombineUrl(const std::string& base, const std::string& link, std::string& result);

// Rewrites toPath relative to the folder of fromPath; both are local paths below one folder,
// "\" and "/" count alike as separators.
void MakeRelativePath(const std::string& fromPath, std::string& toPath);

// Finds the attribute (name in lower case) in the text of one tag; true when it has a
// non-empty value. start and end receive the value's position in tagText (end just after it).
bool GetAttributeValue(const std::string& tagText, const std::string& name, std::string& value,
                       std::size_t* start = nullptr, std::size_t* end = nullptr);

// Replaces every occurrence of find, searching again from the start after each replacement.
void ReplaceAll(std::string& text, const std::string& find, const std::string& replacement);

// "&quot;", "&amp;", "&lt;", "&gt;", in that order; nothing else.
void DecodeEntities(std::string& text);
