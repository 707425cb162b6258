/*
 * Walks style text byte by byte as a state machine, hands each address in url(...) or in an
 * @import string to the handler, and copies the rest through. Scan dispatches on the current
 * state; plain text goes to ScanNormal, which opens comments, strings and tokens. A token is
 * collected in m_strHeld until its closing byte, then EndUrl or EndImport resolves it and writes
 * either the old spelling or a new one. State survives between Scan calls, so pieces may be cut
 * anywhere, and Finish must follow the last piece or held bytes are lost.
 */
#include "html/CssScanner.h"

#include "common/StrUtil.h"
#include "url/UrlUtil.h"

namespace {

bool IsCssSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Bytes from 0x80 up count, so each byte of a multi-byte UTF-8 character belongs to the
// identifier.
bool IsIdentByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || u >= 0x80;
}

// CSS reads an escaped NUL as U+FFFD.
void AppendCssChar(std::string& out, unsigned long cp) {
    // Six hex digits can reach 0xFFFFFF, so values above the last Unicode code point are replaced
    // here too.
    AppendUtf8(out, cp == 0 || cp > 0x10FFFF ? 0xFFFD : static_cast<std::uint32_t>(cp));
}

// The text a browser reads from CSS escapes: "\" and up to six hex digits (one white space
// after them belongs to the escape), "\" and a line end inside a string (a continuation), or
// "\" and any other character (that character).
std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A backslash that is the last byte has nothing to escape and is dropped.
        if (++i == text.size())
            break;
        // "\26 b" gives "&b": two digits make 0x26 and the space is swallowed. "\26b" instead
        // reads three digits and gives U+026B.
        if (HexDigitValue(text[i]) >= 0) {
            unsigned long cp = 0;
            std::size_t digits = 0;
            for (; digits < 6 && i < text.size() && HexDigitValue(text[i]) >= 0; ++digits, ++i)
                cp = cp * 16 + static_cast<unsigned long>(HexDigitValue(text[i]));
            AppendCssChar(out, cp);
            // Leaving i on the white space lets the loop's own step swallow it; a "\r\n" pair
            // counts as one white space, so i moves on to its "\n".
            if (i < text.size() && IsCssSpace(text[i])) {
                if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                    ++i;
            } else {
                // The digit loop stopped one past the last digit; stepping back makes the loop's
                // increment land on that byte instead of skipping it.
                --i;
            }
        } else if (text[i] == '\n' || text[i] == '\f') {
            continue;
        } else if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A new address as it must stand in a token: the bytes that would end or break it are
// percent-encoded, which an address reads as the same bytes; in an attribute's value also the
// bytes markup gives a meaning to.
std::string FormatReference(std::string_view reference, bool inAttribute) {
    std::string out;
    out.reserve(reference.size() + 8);
    // "a b(1).png" becomes "a%20b%281%29.png", which needs no quotes inside url(...). "%" is left
    // alone, so escapes already in the address are not encoded twice.
    for (char c : reference) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x21 || u == 0x7F || c == '"' || c == '\'' || c == '(' || c == ')' || c == '\\') {
            out += StrFormat("%%%02X", static_cast<unsigned>(u));
        } else if (inAttribute && c == '&') {
            out += "&amp;";
        } else if (inAttribute && c == '<') {
            out += "&lt;";
        } else if (inAttribute && c == '>') {
            out += "&gt;";
        } else {
            out += c;
        }
    }
    return out;
}

// at must not exceed text.size(), or the unsigned subtraction wraps.
bool MatchesNoCase(std::string_view text, std::size_t at, std::string_view word) {
    return text.size() - at >= word.size() && EqualsNoCase(text.substr(at, word.size()), word);
}

// Whether text[at...] is a beginning of word that a later piece may complete.
bool CouldBecome(std::string_view text, std::size_t at, std::string_view word) {
    // Only a strictly shorter rest counts: "ur" could become "url(", while the complete "url("
    // gives false and is left to MatchesNoCase.
    std::string_view rest = text.substr(at);
    return rest.size() < word.size() && EqualsNoCase(rest, word.substr(0, rest.size()));
}

}  // namespace

CCssScanner::CCssScanner(ICssReferenceHandler& handler, bool inAttribute)
    : m_handler(handler), m_bInAttribute(inAttribute) {}

void CCssScanner::Scan(std::string_view piece, std::string& out) {
    std::string joined;
    std::string_view text = piece;
    // In the Normal state m_strHeld is an undecided beginning, at most the 7 bytes of "@import",
    // and is scanned again in front of the new piece. In the Url and Import states it is the token
    // collected so far and must stay where it is. The copy in joined is needed because text views
    // it while m_strHeld is cleared and perhaps refilled.
    if (m_state == EState::Normal && !m_strHeld.empty()) {
        joined = m_strHeld;
        joined.append(piece);
        m_strHeld.clear();
        text = joined;
    }
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        switch (m_state) {
            case EState::Normal: {
                const std::size_t before = i;
                ScanNormal(text, i, out);
                // An unmoved i is the only sign that ScanNormal needs more text. It returns that
                // way before changing any flag, so the rescan starts from the same state.
                if (i == before) {
                    // Undecided until more text comes.
                    m_strHeld.assign(text.substr(i));
                    return;
                }
                break;
            }
            case EState::Comment: {
                // m_bEscape stands for "the last byte was a '*'" here.
                ++i;
                out += c;
                if (m_bEscape && c == '/')
                    m_state = EState::Normal;
                m_bEscape = c == '*';
                break;
            }
            case EState::String:
                ++i;
                out += c;
                // An escaped quote or line end does not close the string; a bare line end does, so
                // an unclosed quote cannot swallow the rest of the sheet.
                if (m_bEscape)
                    m_bEscape = false;
                else if (c == '\\')
                    m_bEscape = true;
                else if (c == m_cQuote || c == '\n')
                    m_state = EState::Normal;
                break;
            case EState::Url:
                ++i;
                m_strHeld += c;
                if (m_bEscape) {
                    m_bEscape = false;
                } else if (c == '\\') {
                    m_bEscape = true;
                } else if (m_bTokenQuoted) {
                    if (c == m_cQuote)
                        m_bTokenQuoted = false;
                } else if (c == ')') {
                    // The ")" was already collected; EndUrl expects the text without it and writes
                    // its own.
                    m_strHeld.pop_back();
                    EndUrl(out);
                    break;
                } else if ((c == '"' || c == '\'') &&
                           TrimWhite(std::string_view(m_strHeld).substr(0, m_strHeld.size() - 1))
                               .empty()) {
                    m_bTokenQuoted = true;
                    m_cQuote = c;
                }
                // The token is too long to hold, so what was collected goes out with its opener
                // and the handler never sees it. m_bEscape, m_bTokenQuoted and m_cQuote carry
                // over, so UrlPass still finds the right ")".
                if (m_state == EState::Url && m_strHeld.size() > kMaxCssTokenBytes) {
                    out += m_strOpener;
                    out += m_strHeld;
                    m_strHeld.clear();
                    m_state = EState::UrlPass;
                }
                break;
            case EState::UrlPass:
                ++i;
                out += c;
                if (m_bEscape)
                    m_bEscape = false;
                else if (c == '\\')
                    m_bEscape = true;
                else if (m_bTokenQuoted)
                    m_bTokenQuoted = c != m_cQuote;
                else if (c == ')')
                    m_state = EState::Normal;
                break;
            case EState::Import:
                ++i;
                if (m_bEscape) {
                    m_bEscape = false;
                } else if (c == '\\') {
                    m_bEscape = true;
                } else if (c == m_cQuote) {
                    // Leaving the switch here keeps the closing quote out of m_strHeld; EndImport
                    // writes both quotes.
                    EndImport(out);
                    break;
                } else if (c == '\n') {
                    // A string broken by a line end names nothing.
                    out += m_cQuote;
                    out += m_strHeld;
                    out += c;
                    m_strHeld.clear();
                    m_state = EState::Normal;
                    break;
                }
                m_strHeld += c;
                // As with a long url, the collected bytes are released, here with the opening
                // quote that was held back. The String state then copies the rest up to the
                // closing quote, with m_bEscape still valid.
                if (m_strHeld.size() > kMaxCssTokenBytes) {
                    out += m_cQuote;
                    out += m_strHeld;
                    m_strHeld.clear();
                    m_state = EState::String;
                }
                break;
        }
    }
}

void CCssScanner::ScanNormal(std::string_view text, std::size_t& i, std::string& out) {
    const char c = text[i];
    // The byte after a backslash is copied without a look at its meaning, so an escaped quote or
    // "/" opens nothing. It counts as part of an identifier.
    if (m_bEscape) {
        out += c;
        m_bEscape = false;
        m_bIdent = true;
        ++i;
        return;
    }
    switch (c) {
        case '\\':
            out += c;
            m_bEscape = true;
            m_bAfterImport = false;
            ++i;
            return;
        case '/':
            // Only the next byte tells whether a comment starts, so a "/" at the end of the piece
            // waits.
            if (i + 1 == text.size())
                return;
            m_bIdent = false;
            m_bAfterImport = false;
            if (text[i + 1] == '*') {
                out += "/*";
                i += 2;
                m_state = EState::Comment;
                m_bEscape = false;
                return;
            }
            out += c;
            ++i;
            return;
        case '"':
        case '\'':
            m_bIdent = false;
            m_cQuote = c;
            ++i;
            // The opening quote is not written yet: whoever ends the Import state writes it,
            // together with the old or the new address.
            if (m_bAfterImport) {
                m_bAfterImport = false;
                m_strHeld.clear();
                m_state = EState::Import;
                return;
            }
            out += c;
            m_state = EState::String;
            return;
        case 'u':
        case 'U':
            // After an identifier byte this "u" is in the middle of a name, so "myurl(" is copied
            // as plain text.
            if (!m_bIdent) {
                if (CouldBecome(text, i, "url("))
                    return;
                if (MatchesNoCase(text, i, "url(")) {
                    m_strOpener.assign(text.substr(i, 4));
                    i += 4;
                    m_strHeld.clear();
                    m_bTokenQuoted = false;
                    m_bAfterImport = false;
                    m_state = EState::Url;
                    return;
                }
            }
            break;
        case '@':
            // "@import" and the byte after it, which must end the word.
            if (CouldBecome(text, i, "@import ") && text.size() - i < 8)
                return;
            // "@import" alone is held until its next byte is known, so "@imports" is not taken for
            // the rule while "@import\"b.css\"" is. That next byte is not consumed here.
            if (MatchesNoCase(text, i, "@import") && text.size() - i > 7 &&
                !IsIdentByte(text[i + 7])) {
                out.append(text.substr(i, 7));
                i += 7;
                m_bAfterImport = true;
                m_bIdent = false;
                return;
            }
            break;
        default:
            break;
    }
    out += c;
    ++i;
    // White space ends an identifier but leaves m_bAfterImport set, so any amount of it may stand
    // between "@import" and its string. Other plain bytes clear the flag.
    if (IsCssSpace(c)) {
        m_bIdent = false;
        return;
    }
    m_bIdent = IsIdentByte(c);
    m_bAfterImport = false;
}

void CCssScanner::EndUrl(std::string& out) {
    const std::string raw = std::move(m_strHeld);
    m_strHeld.clear();
    m_state = EState::Normal;
    m_bIdent = false;
    std::string token = TrimWhite(raw);
    // Markup wraps the style text, so its character references are resolved before the quotes are
    // looked for and the CSS escapes are read: "&quot;a.png&quot;" loses its quotes below.
    if (m_bInAttribute)
        DecodeEntities(token);
    std::string reference;
    // The size check keeps a lone quote from being taken as both the opening and the closing one.
    if (token.size() >= 2 && (token.front() == '"' || token.front() == '\'') &&
        token.back() == token.front())
        reference = Unescape(std::string_view(token).substr(1, token.size() - 2));
    else
        reference = Unescape(token);
    // A reference given back as it was keeps its token as written.
    const std::string before = reference;
    // An empty address is never offered to the handler. A rewritten token is unquoted, which works
    // because FormatReference encodes white space, quotes and parentheses; otherwise the opener
    // and the raw text, inner white space included, go back unchanged.
    if (!reference.empty() && m_handler.OnCssReference(reference) && reference != before) {
        out += "url(" + FormatReference(reference, m_bInAttribute) + ")";
        return;
    }
    out += m_strOpener + raw + ")";
}

void CCssScanner::EndImport(std::string& out) {
    const std::string raw = std::move(m_strHeld);
    m_strHeld.clear();
    m_state = EState::Normal;
    std::string reference = Unescape(raw);
    const std::string quote(1, m_cQuote);
    const std::string before = reference;
    if (!reference.empty() && m_handler.OnCssReference(reference) && reference != before) {
        out += quote + FormatReference(reference, m_bInAttribute) + quote;
        return;
    }
    out += quote + raw + quote;
}

// An unfinished token was held without its beginning, so the opener or the quote goes out before
// the held bytes. Its address is not reported to the handler: "url(a.png" at the end comes out as
// it went in.
void CCssScanner::Finish(std::string& out) {
    switch (m_state) {
        case EState::Url:
            out += m_strOpener;
            break;
        case EState::Import:
            out += m_cQuote;
            break;
        default:
            break;
    }
    out += m_strHeld;
    m_strHeld.clear();
    m_state = EState::Normal;
    m_bEscape = m_bIdent = m_bAfterImport = m_bTokenQuoted = false;
}

std::string ScanCssText(std::string_view text, ICssReferenceHandler& handler, bool inAttribute) {
    CCssScanner scanner(handler, inAttribute);
    std::string out;
    out.reserve(text.size());
    scanner.Scan(text, out);
    scanner.Finish(out);
    return out;
}

// tagText starts with the tag's name, without "<", and the name runs to the first white space or
// ">". Tags other than style leave the flag alone, so one met inside a style element still gets
// this filter.
IHtmlTextFilter* CStyleElementFilter::After(const std::string& tagText) {
    std::size_t end = 0;
    while (end < tagText.size() && !IsHtmlTagSpace(tagText[end]) && tagText[end] != '>')
        ++end;
    std::string_view name(tagText.data(), end);
    if (EqualsNoCase(name, "style"))
        m_bInStyle = true;
    else if (EqualsNoCase(name, "/style"))
        m_bInStyle = false;
    return m_bInStyle ? this : nullptr;
}
