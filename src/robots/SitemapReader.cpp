/*
 * Picks the page and sitemap addresses out of sitemap XML as its bytes arrive, and unpacks gzip
 * data in the same piecemeal way. CSitemapReader::Feed is a state machine over single characters
 * whose mode, tag and address buffers are members, so a block may end anywhere, even inside a tag.
 * A finished tag goes to EndTag, which tracks the entry and address it is in; EndLoc decodes and
 * checks the address and files it by kind of entry. CGzipReader keeps zlib's stream between its
 * own Feed calls.
 */
#include "robots/SitemapReader.h"

#include <algorithm>

#include <zlib.h>

#include "common/StrUtil.h"

namespace {

// The element's local name: without "/" and attributes, without a namespace prefix.
std::string_view LocalName(std::string_view tag) {
    if (!tag.empty() && tag.front() == '/')
        tag.remove_prefix(1);
    // Attributes are cut off first, so that the colon in one such as xmlns:x isn't taken for the
    // end of a prefix. "/sm:loc" gives "loc".
    std::size_t end = tag.find_first_of(" \t\r\n/");
    tag = tag.substr(0, end);
    std::size_t colon = tag.rfind(':');
    return colon == std::string_view::npos ? tag : tag.substr(colon + 1);
}

}  // namespace

// Decodes in one pass, so "&amp;lt;" becomes "&lt;" and goes no further. On false, out holds just
// what was decoded before the bad reference.
bool DecodeXmlText(std::string_view text, std::string& out) {
    out.clear();
    while (!text.empty()) {
        std::size_t amp = text.find('&');
        out.append(text.substr(0, amp));
        if (amp == std::string_view::npos)
            return true;
        text.remove_prefix(amp + 1);
        std::size_t semi = text.find(';');
        // Ten characters are enough for "#x0010FFFF"; a bare "&" with no ";" that near fails the
        // whole text.
        if (semi == std::string_view::npos || semi > 10)
            return false;
        std::string_view name = text.substr(0, semi);
        text.remove_prefix(semi + 1);
        if (name == "amp") {
            out += '&';
        } else if (name == "lt") {
            out += '<';
        } else if (name == "gt") {
            out += '>';
        } else if (name == "quot") {
            out += '"';
        } else if (name == "apos") {
            out += '\'';
        } else if (name.size() >= 2 && name.front() == '#') {
            bool hex = name[1] == 'x';
            std::string_view digits = name.substr(hex ? 2 : 1);
            if (digits.empty())
                return false;
            std::uint32_t code = 0;
            for (char c : digits) {
                int d = c >= '0' && c <= '9'                            ? c - '0'
                        : hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10
                                                                        : -1;
                if (d < 0)
                    return false;
                code = code * (hex ? 16u : 10u) + static_cast<std::uint32_t>(d);
                // Checked after each digit, so code can't overflow: the largest value let through,
                // times 16 plus 15, still fits in 32 bits.
                if (code > 0x10FFFF)
                    return false;
            }
            if (code == 0 || (code >= 0xD800 && code <= 0xDFFF))
                return false;
            AppendUtf8(out, code);
        } else {
            return false;
        }
    }
    return true;
}

bool CSitemapReader::Feed(std::string_view block) {
    if (m_nBytes >= kMaxBytes || m_pages.size() + m_sitemaps.size() >= kMaxEntries) {
        if (!block.empty())
            m_bCut = true;
        return false;
    }
    if (block.size() > kMaxBytes - m_nBytes) {
        block = block.substr(0, kMaxBytes - m_nBytes);
        m_bCut = true;
    }
    m_nBytes += block.size();
    for (char c : block) {
        switch (m_mode) {
            case Mode::Text:
                if (c == '<') {
                    m_mode = Mode::Tag;
                    m_strTag.clear();
                    m_bTagTooLong = false;
                } else if (m_bInLoc && !m_bLocTooLong) {
                    if (m_strLoc.size() >= kMaxLoc * 2)  // room for references
                        m_bLocTooLong = true;
                    else
                        m_strLoc += c;
                }
                break;
            case Mode::Tag:
                if (c == '>') {
                    m_mode = Mode::Text;
                    if (!m_bTagTooLong)
                        EndTag();
                } else if (m_strTag.size() < kMaxTag) {
                    m_strTag += c;
                    // Tested as each character comes in, because a comment or CDATA section may
                    // hold a ">", which would otherwise end the tag too early.
                    if (m_strTag == "!--") {
                        m_mode = Mode::Comment;
                        m_strTail.clear();
                    } else if (m_strTag == "![CDATA[") {
                        m_mode = Mode::CData;
                        m_strTail.clear();
                    }
                } else {
                    m_bTagTooLong = true;
                }
                break;
            case Mode::Comment:
            case Mode::CData: {
                // A window of the last three characters finds the end mark even when it is split
                // between two blocks.
                m_strTail += c;
                if (m_strTail.size() > 3)
                    m_strTail.erase(0, 1);
                bool ends = m_mode == Mode::Comment ? m_strTail == "-->" : m_strTail == "]]>";
                if (m_mode == Mode::CData && m_bInLoc && !m_bLocTooLong) {
                    // Taken as written: escaped so the reference decoding leaves it alone.
                    if (m_strLoc.size() >= kMaxLoc * 2)
                        m_bLocTooLong = true;
                    else if (c == '&')
                        m_strLoc += "&amp;";
                    else
                        m_strLoc += c;
                }
                if (ends) {
                    // The end mark was added as three plain characters before it could be
                    // recognized. For a section holding "a&b", m_strLoc is "a&amp;b]]>" here and
                    // is cut to "a&amp;b", which decodes to "a&b".
                    if (m_mode == Mode::CData && m_bInLoc && !m_bLocTooLong && m_strLoc.size() >= 3)
                        m_strLoc.erase(m_strLoc.size() - 3);  // the "]]>" taken above
                    m_mode = Mode::Text;
                }
                break;
            }
            case Mode::Skip:
                break;
        }
        if (m_pages.size() + m_sitemaps.size() >= kMaxEntries) {
            m_bCut = true;
            return false;
        }
    }
    return !m_bCut;
}

void CSitemapReader::EndTag() {
    std::string_view tag = m_strTag;
    if (tag.empty() || tag.front() == '?' || tag.front() == '!')
        return;
    bool closing = tag.front() == '/';
    bool empty = !closing && tag.back() == '/';
    std::string_view name = LocalName(tag);
    if (name == "url" || name == "sitemap") {
        // An address left unclosed is ended before m_entry changes, since EndLoc chooses the list
        // by it.
        if (m_bInLoc)
            EndLoc();
        m_entry = closing || empty ? Entry::None : name == "url" ? Entry::Url : Entry::Sitemap;
    } else if (name == "loc") {
        if (closing) {
            if (m_bInLoc)
                EndLoc();
        } else if (!empty && m_entry != Entry::None) {
            m_bInLoc = true;
            m_bLocTooLong = false;
            m_strLoc.clear();
        }
    }
}

void CSitemapReader::EndLoc() {
    m_bInLoc = false;
    std::string decoded;
    if (m_bLocTooLong || !DecodeXmlText(m_strLoc, decoded))
        return;
    m_strLoc.clear();
    std::string loc = TrimWhite(decoded);
    // The limit holds for the decoded text. Feed lets the raw text grow to about twice that, since
    // a reference such as "&amp;" takes five bytes for one.
    if (loc.empty() || loc.size() > kMaxLoc)
        return;
    // The cast matters where char is signed: the bytes from 0x80 up in a UTF-8 address would be
    // negative and count as control characters.
    if (std::any_of(loc.begin(), loc.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        return;
    (m_entry == Entry::Url ? m_pages : m_sitemaps).push_back(std::move(loc));
}

// Its place on the heap keeps the address fixed, which zlib needs because its inner state points
// back to the z_stream. ready stays false when the set-up failed; Feed then refuses and the
// destructor skips inflateEnd.
struct CGzipReader::State {
    z_stream z{};
    bool ready = false;
};

CGzipReader::CGzipReader(std::size_t limit) : m_state(std::make_unique<State>()), m_nLimit(limit) {
    // 15 + 32: a gzip or zlib header, told by its first bytes.
    m_state->ready = inflateInit2(&m_state->z, 15 + 32) == Z_OK;
}

CGzipReader::~CGzipReader() {
    if (m_state->ready)
        inflateEnd(&m_state->z);
}

bool CGzipReader::LooksLikeGzip(std::string_view bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
           static_cast<unsigned char>(bytes[1]) == 0x8B;
}

bool CGzipReader::Feed(std::string_view block, std::string& out) {
    if (!m_state->ready || m_bFailed)
        return false;
    if (m_bEnded)
        return true;  // what follows the stream is ignored
    z_stream& z = m_state->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
    z.avail_in = static_cast<uInt>(block.size());
    char buffer[16384];
    // A full buffer may mean that zlib holds more output, so the loop goes on even with no input
    // left.
    while (z.avail_in > 0 || z.avail_out == 0) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        int rc = inflate(&z, Z_NO_FLUSH);
        std::size_t produced = sizeof buffer - z.avail_out;
        // m_nOut never exceeds m_nLimit, so the subtraction can't wrap. With a limit of 20000, a
        // first pass of 16384 bytes leaves 3616; a second full one is cut to that, and the reader
        // refuses further blocks.
        if (produced > m_nLimit - m_nOut) {
            out.append(buffer, m_nLimit - m_nOut);
            m_nOut = m_nLimit;
            m_bFailed = true;
            return false;
        }
        out.append(buffer, produced);
        m_nOut += produced;
        if (rc == Z_STREAM_END) {
            m_bEnded = true;
            return true;
        }
        // Z_BUF_ERROR only means that no progress was possible; the stream can go on with the next
        // block.
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            m_bFailed = true;
            return false;
        }
        if (rc == Z_BUF_ERROR && z.avail_in == 0)
            break;
        if (produced == 0 && z.avail_in == 0)
            break;
    }
    return true;
}
