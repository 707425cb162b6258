/*
 * Splits a page, fed in blocks, into tags and text and builds the page text from both. ScanBlock
 * drives it: TakePlain absorbs stretches that change no state, and EndTag passes a finished tag to
 * the handler, writes back what the handler left and asks which filter takes the text that
 * follows. An open tag and the title outlive a block, so a tag may be cut anywhere between two
 * reads. In a resumed scan, SwitchToNetwork belongs between the last block of the saved copy and
 * the first from the network, and Finish comes after the last block.
 */
#include "html/HtmlTokenizer.h"

#include <algorithm>
#include <cstring>

#include "common/StrUtil.h"
#include "url/UrlUtil.h"

bool IsHtmlQuote(char c) {
    return c == '"' || c == '\'';
}

bool IsHtmlTagSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsBaseTag(std::string_view tagText) {
    // The length test makes index 4 readable and rules out a bare "base"; "basefont" fails because
    // an "f" stands there.
    return tagText.size() > 4 && StartsWithNoCase(tagText, "base") && IsHtmlTagSpace(tagText[4]);
}

bool NeedsAttributeEscape(std::string_view value) {
    return FindFirstOf(value, "&<>\"' \t\n\r\f") != std::string_view::npos;
}

// Expects a decoded value: a "&amp;" passed in comes out as "&amp;amp;".
std::string EscapeAttributeValue(std::string_view value, char quote) {
    if (!NeedsAttributeEscape(value))
        return std::string(value);
    std::string escaped;
    escaped.reserve(value.size() + 8);
    for (char c : value) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            case ' ':
            case '\t':
            case '\n':
            case '\r':
            case '\f':
                if (quote)
                    escaped += c;
                else
                    AppendPercentEscape(escaped, static_cast<unsigned char>(c));
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

namespace {

// Bytes at the front of data before the first stop byte or carriage return.
std::size_t PlainRun(const char* data, std::size_t count, char stop) {
    const void* hit = std::memchr(data, stop, count);
    const std::size_t n =
        hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) : count;
    // Searching only the n bytes before the stop byte yields the nearer of the two: "ab\rc<" has
    // its stop at 4 and its carriage return at 2, so the run is 2.
    const void* cr = std::memchr(data, '\r', n);
    return cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - data) : n;
}

}  // namespace

CHtmlTokenizer::CHtmlTokenizer(IHtmlTagHandler& handler, bool removeTags, std::string title)
    : m_handler(handler), m_bRemoveTags(removeTags), m_strTitle(std::move(title)) {}

void CHtmlTokenizer::SwitchToNetwork() {
    m_strPageText.clear();
    // A tag in pass-through is left out, because its bytes are written as they arrive and
    // AppendTagText will not run for it again.
    if (m_bInTag && !m_bPassThrough)
        m_nTagBytesOnDisk = 1 + m_strTagText.size();
}

void CHtmlTokenizer::StoreTitle() {
    if (!m_bTitleChanged)
        return;
    m_bTitleChanged = false;
    m_handler.OnTitle(m_strTitle);
}

void CHtmlTokenizer::Finish() {
    if (m_pTextFilter)
        m_pTextFilter->EndText(m_strPageText);
    m_pTextFilter = nullptr;
    if (m_bFaithful && m_bInTag && !m_bPassThrough) {
        m_strPageText += '<';
        m_strPageText += m_strTagText;
        m_strTagText.clear();
        m_bInTag = false;
    }
}

void CHtmlTokenizer::AppendText(const char* data, std::size_t count) {
    if (m_pTextFilter)
        m_pTextFilter->FilterText(data, count, m_strPageText);
    else
        m_strPageText.append(data, count);
}

void CHtmlTokenizer::ScanBlock(const char* data, std::size_t count) {
    m_strPageText.reserve(m_strPageText.size() + count + count / 2);
    m_bInTitle = false;
    bool previousCr = false;
    std::size_t i = 0;
    while (i < count) {
        // The byte after a carriage return is handled alone, since it decides whether a line feed
        // must be put in before it.
        if (!previousCr) {
            // Runs of bytes that change no state are taken whole.
            const std::size_t run = PlainRun(data + i, count - i, m_bInTag ? '>' : '<');
            if (run > 0) {
                // May advance by less than run when the tag hits its limit; the next turn then
                // takes the rest as pass-through.
                i += TakePlain(data + i, run);
                continue;
            }
        }
        const char c = data[i++];
        // A lone carriage return gets its line feed whatever follows it, a "<" or ">"
        // included, so every line end of the saved page is complete.
        const bool completeCr = previousCr && c != '\n' && !m_bFaithful;
        previousCr = c == '\r';
        if (!m_bInTag) {
            if (completeCr)
                AppendText("\n", 1);
            if (c == '<') {
                // What the filter still holds must reach the page text before the tag does.
                if (m_pTextFilter)
                    m_pTextFilter->EndText(m_strPageText);
                m_bInTag = true;
                continue;
            }
            TakePlain(&c, 1);
        } else if (m_bPassThrough) {
            if (!m_bRemoveTags) {
                if (completeCr)
                    m_strPageText += '\n';
                m_strPageText += c;
            }
            if (c == '>') {
                m_bInTag = false;
                m_bPassThrough = false;
            }
        } else {
            if (completeCr)
                m_strTagText += '\n';
            if (c == '>') {
                EndTag();
                continue;
            }
            TakePlain(&c, 1);
        }
    }
}

std::size_t CHtmlTokenizer::TakePlain(const char* data, std::size_t count) {
    if (!m_bInTag) {
        AppendText(data, count);
        if (m_bInTitle && m_strTitle.size() < kMaxTitleBytes) {
            m_strTitle.append(data, std::min(count, kMaxTitleBytes - m_strTitle.size()));
            m_bTitleChanged = true;
        }
        return count;
    }
    if (m_bPassThrough) {
        if (!m_bRemoveTags)
            m_strPageText.append(data, count);
        return count;
    }
    // Up to one byte beyond the limit, which gives the tag up; the rest passes through.
    const std::size_t room = kMaxTagTextBytes + 1 - std::min(m_strTagText.size(), kMaxTagTextBytes);
    // For an empty tag text room is 262145, so a run of 300000 bytes is cut there, GiveUpTag runs,
    // and the remaining 37855 bytes come back through the pass-through branch.
    const std::size_t take = std::min(count, room);
    m_strTagText.append(data, take);
    if (m_strTagText.size() > kMaxTagTextBytes)
        GiveUpTag();
    return take;
}

void CHtmlTokenizer::AppendTagText(const std::string& text, bool closed) {
    std::size_t skip = m_nTagBytesOnDisk;
    m_nTagBytesOnDisk = 0;
    if (skip == 0)
        m_strPageText += '<';
    // The count includes the "<", which text lacks. If the copy ended in "<a hr", 5 bytes are on
    // disk, so 4 of text are skipped and writing resumes at "ef=".
    skip = skip > 0 ? skip - 1 : 0;
    if (skip < text.size())
        m_strPageText.append(text, skip, std::string::npos);
    if (closed)
        m_strPageText += '>';
}

void CHtmlTokenizer::EndTag() {
    // A head that a resumed scan found in the saved copy is on disk as the server sent it, so
    // the rest follows as sent too; links are still taken from the whole tag.
    const std::string asSent = m_nTagBytesOnDisk > 0 ? m_strTagText : std::string();
    m_handler.OnTag(m_strTagText);
    if (!m_bRemoveTags)
        AppendTagText(m_nTagBytesOnDisk > 0 ? asSent : m_strTagText, true);
    // AppendTagText is not called when tags are removed, so the count is cleared here too;
    // otherwise it would carry over to the next tag.
    m_nTagBytesOnDisk = 0;
    if (EqualsNoCase(m_strTagText, m_bInTitle ? "/title" : "title")) {
        m_bInTitle = !m_bInTitle;
        if (!m_bInTitle) {
            DecodeEntities(m_strTitle);
            m_bTitleChanged = true;
        }
    }
    // Asked before the text is cleared, and with the tag as OnTag left it.
    m_pTextFilter = m_handler.TextFilterAfter(m_strTagText);
    m_strTagText.clear();
    m_bInTag = false;
}

// The tag stays open and gets no ">" here: ScanBlock copies that byte when it arrives and only
// then leaves the tag.
void CHtmlTokenizer::GiveUpTag() {
    if (!m_bRemoveTags)
        AppendTagText(m_strTagText, false);
    m_nTagBytesOnDisk = 0;
    m_strTagText.clear();
    // clear() alone would keep the buffer of over 256 KB allocated.
    m_strTagText.shrink_to_fit();
    m_bPassThrough = true;
    // EndTag will not run for this tag, so no filter is chosen and the text after it is taken as
    // plain.
    m_pTextFilter = nullptr;
}
