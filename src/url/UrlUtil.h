#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Free functions on addresses, local paths and tag text. None keeps state; all are safe on any
// thread.
//
// Addresses are cleaned as a browser cleans a typed or linked address before anything else:
// control characters and spaces at both ends are dropped, tabs, CRs and LFs anywhere are
// removed, and in http and https addresses a "\" before the first "?" or "#" counts as "/".

// Splits an http or https address into server, object ("/" at least; query and fragment kept)
// and port (the scheme's default when none is named). A text without a scheme is retried with
// "http://" and then "https://" in front; when a prefixed form splits, url is replaced by it.
// False for any other scheme and for text that does not parse.
//
// On success url comes back cleaned (see above), with the prefix when one was needed.
// The server is the host in lower case; an international host comes back in its ASCII
// ("xn--") form, which needs a UTF-8 locale (setlocale(LC_ALL, "")), as curl converts through
// it. An IPv6 host keeps its brackets. The object is what goes on the request line: before
// the first "?" or "#", "." and ".." segments are resolved and spaces, control characters,
// non-ASCII bytes, the characters " < > ` { } | ^ and a "%" not starting an escape are
// percent-encoded; from the first "?" or "#" on, only spaces, control characters and non-ASCII
// bytes are (they cannot travel on a request line), everything else is kept as it stands.
// Port 0 and addresses of more than 2084 characters after encoding are refused.
bool CrackUrl(std::string& url, std::string& server, std::string& object,
              std::uint16_t* port = nullptr);
// CrackUrl with every address read by curl, even those it splits itself; the two must agree.
bool CrackUrlThroughParser(std::string& url, std::string& server, std::string& object,
                           std::uint16_t* port = nullptr);
// The address without its fragment (from the first "#" on): a fragment belongs to the client
// and is never part of a request, a local name or a table key.
std::string WithoutFragment(std::string_view address);
// Splits off the fragment: true when the address had one (fragment then holds what follows
// the "#"), and address keeps what precedes it.
bool SplitFragment(std::string& address, std::string& fragment);

// A page's address as another server may see it (a Referer): without the user name and
// password it may carry and without its fragment, as browsers send it.
std::string RefererOf(const std::string& address);

// Whether the address is https (after CrackUrl has accepted it).
bool IsSecureUrl(std::string_view url);

// Both parse, name the same port, and the same server and object ignoring case.
bool IsSameUrl(const std::string& a, const std::string& b);

// Resolves link against base (RFC 3986 reference resolution), decoding percent-escapes in the
// result and encoding nothing. False when the result would exceed 299 characters or the
// texts cannot be combined.
//
// Both texts are cleaned first. A link "http:x" against an http base (and likewise for https)
// is relative, as browsers take it. An http or https result without a path gets "/".
// Decoding turns back only escapes that stand for themselves anywhere in an address:
// letters, digits, "-", ".", "_", "~", the space and complete UTF-8 characters. Escapes of
// delimiters and sub-delimiters ("/", "?", "#", "&", "=", "+", ...), of "%", "\" and of
// " < > ` { } | ^ stay encoded, since decoding them would change what the address names;
// control characters are never decoded, and a raw control character in the link is encoded,
// so an address never carries one (it ends up in a file name).
bool CombineUrl(const std::string& base, const std::string& link, std::string& result);

// Rewrites toPath relative to the folder of fromPath; both are local paths below one folder,
// "\" and "/" count alike as separators.
// Paths are compared byte for byte (Linux file systems are case-sensitive). When the two share
// no separator at all, toPath is left as it is.
void MakeRelativePath(const std::string& fromPath, std::string& toPath);

// Finds the attribute (name in lower case) in the text of one tag; true when it has a
// non-empty value. start and end receive the value's position in tagText (end just after it).
// Only the first occurrence of the name is examined, even when it is part of a longer name.
bool GetAttributeValue(const std::string& tagText, const std::string& name, std::string& value,
                       std::size_t* start = nullptr, std::size_t* end = nullptr);
// The same for a caller that found the name's first occurrence itself: at pos, nameLength
// bytes long.
bool GetAttributeValueAt(const std::string& tagText, std::size_t pos, std::size_t nameLength,
                         std::string& value, std::size_t* start = nullptr,
                         std::size_t* end = nullptr);

// Replaces every occurrence of find, searching again from the start after each replacement.
// A replacement that itself holds find is applied in one left-to-right pass instead, so the
// call always ends.
void ReplaceAll(std::string& text, const std::string& find, const std::string& replacement);

// "&quot;", "&amp;", "&lt;", "&gt;", in that order; nothing else.
void DecodeEntities(std::string& text);
