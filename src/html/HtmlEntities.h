#pragma once

#include <string>
#include <string_view>

// Character references of HTML text as a browser shows them: "&#8212;", "&#x2014;" and the
// named references of HTML 4 (with "&apos;"), each ending in ";", become their UTF-8
// characters. A reference that names nothing stays as written. A numeric reference to NUL, a
// surrogate, a code point beyond U+10FFFF or a control character other than tab, line feed,
// form feed and carriage return gives U+FFFD; one in 0x80 to 0x9F gives the character that
// the Windows-1252 code page puts there, as browsers do. Stateless; safe on any thread.
std::string DecodeHtmlEntities(std::string_view text);
