// The streaming page scanner: one pass over the body in read blocks, tags from "<" to the next
// ">", links taken from a fixed list of attributes, the page written as it is scanned.
#include "html/HtmlScanner.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "common/Log.h"
#include "common/StrUtil.h"
#include "common/Tick.h"
#include "engine/CCrawlEngine.h"
#include "engine/CCrawlStats.h"
#include "engine/CLink.h"
#include "html/UrlUtil.h"
#include "http/Internet.h"
#include "storage/LocalFile.h"

namespace {

struct CLinkAttribute {
    const char* m_pszName;
    bool m_bEmbedded;  // an object the page shows or runs: fetched before plain links
};

// Every tag is searched for these, in this order.
constexpr std::array<CLinkAttribute, 9> kLinkAttributes{{{"background", true},
                                                         {"dynsrc", true},
                                                         {"src", true},
                                                         {"href", false},
                                                         {"action", false},
                                                         {"usemap", false},
                                                         {"url", false},
                                                         {"archive", false},
                                                         {"code", false}}};

constexpr const char* kNoFollowNotice =
    "'NoFollow' HTML tag prohibits Sitegarner from garning links on page %s.";

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

bool IsTagSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Tag names are compared ignoring case, and any white space may follow the name.
bool IsBaseTag(std::string_view tagText) {
    return tagText.size() > 4 && StartsWithNoCase(tagText, "base") && IsTagSpace(tagText[4]);
}

// A local reference as it must stand in the tag so that a browser reads back exactly that
// reference: local names come from decoded addresses and may hold quotes, "&", "<" or ">",
// which would otherwise end the value or the tag early (and let a page inject markup into
// its saved copy). An unquoted value also ends at white space, so that is percent-encoded.
std::string EscapeAttributeValue(std::string_view value, char quote) {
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
                    escaped += StrFormat("%%%02X", static_cast<unsigned>(c));
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// The state of one page scan. What carries over between read blocks: whether a tag is open,
// its text, the title gathered so far. What each block starts afresh: the title flag and the
// carriage-return memory.
class CPageScan {
public:
    CPageScan(CLink& page, bool removeTags, std::string title)
        : m_page(page), m_bRemoveTags(removeTags), m_strTitle(std::move(title)) {}

    void ScanBlock(const char* data, std::size_t count);

    // What this block gives the saved page.
    std::string& PageText() { return m_strPageText; }

    // The saved copy has been read and the network takes over: what the copy gave is on
    // disk already, including the head of a tag it ends inside.
    void SwitchToNetwork() {
        m_strPageText.clear();
        if (m_bInTag && !m_bPassThrough)
            m_nTagBytesOnDisk = 1 + m_strTagText.size();
    }

    // Hands a changed title to the link (a guarded field).
    void StoreTitle() {
        if (!m_bTitleChanged)
            return;
        m_bTitleChanged = false;
        m_page.SetTitle(m_strTitle);
        m_page.UpdateText();
    }

private:
    // Bytes that are neither "<", ">" nor a carriage return, nor follow one; returns how many
    // were taken (a tag at its limit takes fewer).
    std::size_t TakePlain(const char* data, std::size_t count);
    void EndTag();
    void GiveUpTag();
    // Adds "<", text and (when closed) ">" to the page text, less what is on disk already.
    void AppendTagText(const std::string& text, bool closed);

    CLink& m_page;
    const bool m_bRemoveTags;
    std::string m_strTitle;
    bool m_bTitleChanged = false;
    std::string m_strPageText;
    std::string m_strTagText;
    bool m_bInTag = false;
    // The open tag outgrew kMaxTagTextBytes: its bytes go straight to the page text.
    bool m_bPassThrough = false;
    // Between "<title>" and "</title>" of this block; also which of the two is awaited next.
    bool m_bInTitle = false;
    // Bytes of the open tag, counting its "<", that a resumed scan found in the saved copy.
    std::size_t m_nTagBytesOnDisk = 0;
};

// Bytes at the front of data before the first stop byte or carriage return.
std::size_t PlainRun(const char* data, std::size_t count, char stop) {
    std::size_t n = 0;
    while (n < count && data[n] != stop && data[n] != '\r')
        ++n;
    return n;
}

void CPageScan::ScanBlock(const char* data, std::size_t count) {
    m_strPageText.reserve(m_strPageText.size() + count + count / 2);
    m_bInTitle = false;
    bool previousCr = false;
    std::size_t i = 0;
    while (i < count) {
        if (!previousCr) {
            // Runs of bytes that change no state are taken whole.
            const std::size_t run = PlainRun(data + i, count - i, m_bInTag ? '>' : '<');
            if (run > 0) {
                i += TakePlain(data + i, run);
                continue;
            }
        }
        const char c = data[i++];
        // A lone carriage return gets its line feed whatever follows it, a "<" or ">"
        // included, so every line end of the saved page is complete.
        const bool completeCr = previousCr && c != '\n';
        previousCr = c == '\r';
        if (!m_bInTag) {
            if (completeCr)
                m_strPageText += '\n';
            if (c == '<') {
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

std::size_t CPageScan::TakePlain(const char* data, std::size_t count) {
    if (!m_bInTag) {
        m_strPageText.append(data, count);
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
    const std::size_t take = std::min(count, room);
    m_strTagText.append(data, take);
    if (m_strTagText.size() > kMaxTagTextBytes)
        GiveUpTag();
    return take;
}

void CPageScan::AppendTagText(const std::string& text, bool closed) {
    std::size_t skip = m_nTagBytesOnDisk;
    m_nTagBytesOnDisk = 0;
    if (skip == 0)
        m_strPageText += '<';
    skip = skip > 0 ? skip - 1 : 0;
    if (skip < text.size())
        m_strPageText.append(text, skip, std::string::npos);
    if (closed)
        m_strPageText += '>';
}

void CPageScan::EndTag() {
    // A head that a resumed scan found in the saved copy is on disk as the server sent it, so
    // the rest follows as sent too; links are still taken from the whole tag.
    const std::string asSent = m_nTagBytesOnDisk > 0 ? m_strTagText : std::string();
    m_page.ProcessTag(m_strTagText);
    if (!m_bRemoveTags)
        AppendTagText(m_nTagBytesOnDisk > 0 ? asSent : m_strTagText, true);
    m_nTagBytesOnDisk = 0;
    if (EqualsNoCase(m_strTagText, m_bInTitle ? "/title" : "title")) {
        m_bInTitle = !m_bInTitle;
        if (!m_bInTitle) {
            DecodeEntities(m_strTitle);
            m_bTitleChanged = true;
        }
    }
    m_strTagText.clear();
    m_bInTag = false;
}

void CPageScan::GiveUpTag() {
    if (!m_bRemoveTags)
        AppendTagText(m_strTagText, false);
    m_nTagBytesOnDisk = 0;
    m_strTagText.clear();
    m_strTagText.shrink_to_fit();
    m_bPassThrough = true;
}

}  // namespace

bool CLink::ScanHtml(IDataSource& request, CLocalFile* file, bool resume) {
    if (!m_pBuffer)
        m_pBuffer = std::make_unique<char[]>(kTransferBufferSize);
    char* const buffer = m_pBuffer.get();
    m_strResolveBase.clear();

    // A partial copy is read (and scanned, not written) before the network continues it.
    bool fromLocal = HasFlag(LF_LOCAL) && file != nullptr;
    CLocalFile* output = fromLocal ? nullptr : file;
    CPageScan scan(*this, g_engine.m_settings.TestFlag(FLAG_REMOVE_TAGS), GetTitle());

    auto readBlock = [&]() -> std::size_t {
        std::size_t n =
            fromLocal ? file->Read(buffer, kReadBlockSize) : request.Read(buffer, kReadBlockSize);
        if (n == 0 && fromLocal && resume) {
            resume = false;
            fromLocal = false;
            output = file;
            scan.SwitchToNetwork();
            request.Seek(m_nBytesRead.load());
            n = request.Read(buffer, kReadBlockSize);
        }
        if (n > 0) {
            m_nBytesRead += n;
            m_dwElapsed = GetTickMs() - m_dwStartTick.load();
        }
        return n;
    };

    try {
        std::size_t n = readBlock();
        if (n == 0)
            return true;
        for (; n > 0; n = readBlock()) {
            if (HasFlag(LF_LOCAL))
                SleepMs(50);
            else
                g_stats.AddBytes(static_cast<double>(n));

            scan.ScanBlock(buffer, n);
            scan.StoreTitle();

            // Cut short after the block is scanned, before it is written.
            ApplyFilter();
            if (!IsWanted())
                return false;
            if (!g_engine.LetsTransfersFinish() && g_engine.IsTimeUp())
                return false;

            std::string& pageText = scan.PageText();
            if (output && !pageText.empty())
                output->Write(pageText.data(), pageText.size());
            // Emptied also when nothing is saved, so no more than a block is ever held.
            pageText.clear();

            SetThreadStatus(ProgressText());
        }
    } catch (const CInternetException&) {
        return false;
    } catch (const CFileError&) {
        return false;
    }

    if (!HasFlag(LF_LOCAL))
        g_stats.AddTransferMs(m_dwElapsed.load());
    return true;
}

void CLink::ProcessTag(std::string& tagText) {
    // Every attribute found needs an "="; most tags (closing tags, <p>, <br>) have none.
    if (tagText.find('=') == std::string::npos)
        return;
    // A name missing from the lower-case text cannot be found by the attribute search either.
    std::string lower = ToLowerAscii(tagText);

    std::string name, content;
    if (lower.find("robots") != std::string::npos && GetAttributeValue(tagText, "name", name) &&
        ContainsNoCase(name, "robots") && GetAttributeValue(tagText, "content", content) &&
        ContainsNoCase(content, "nofollow")) {
        // A notice only: the page's links are still followed.
        std::string notice = StrFormat(kNoFollowNotice, MaskUrlPassword(m_strUrl).c_str());
        SetInfo(notice);
        LogMessage(notice);
        return;
    }

    for (const CLinkAttribute& attribute : kLinkAttributes) {
        if (lower.find(attribute.m_pszName) == std::string::npos)
            continue;
        std::string value;
        std::size_t start = 0, end = 0;
        if (!GetAttributeValue(tagText, attribute.m_pszName, value, &start, &end))
            continue;
        if (start > end || end > tagText.size())
            continue;
        const char quote = start > 0 && IsQuote(tagText[start - 1]) ? tagText[start - 1] : '\0';

        // content="0; url=page.html": the unquoted address runs to the end of the tag and so
        // takes the closing quote of the content text with it. That quote belongs to the
        // content attribute: it is neither part of the address nor replaced when rewriting.
        if (!quote && !value.empty() && std::string_view(attribute.m_pszName) == "url" &&
            IsQuote(value.back())) {
            value.pop_back();
            --end;
            if (value.empty())
                continue;
        }

        // The page writes "&amp;" and its kin for the characters themselves; the address is
        // what a browser would read.
        DecodeEntities(value);
        if (ProcessFoundLink(value, tagText, attribute.m_bEmbedded)) {
            tagText.replace(start, end - start, EscapeAttributeValue(value, quote));
            lower = ToLowerAscii(tagText);
        }
    }
}

bool CLink::ProcessFoundLink(std::string& value, const std::string& tagText, bool embedded) {
    if (value.empty() || value.front() == '#')
        return false;
    const bool baseTag = IsBaseTag(tagText);

    std::string localRef;
    CLink* link = AddChildLink(value, localRef);
    if (!link)
        return false;
    if (baseTag && m_strResolveBase.empty()) {
        // The first base tag decides what the page's later addresses mean, as in a browser:
        // resolving them against the page would fetch objects the page never names.
        std::string base;
        if (CombineUrl(m_strUrl, value, base))
            m_strResolveBase = base.substr(0, base.find('#'));
    }
    if (embedded)
        link->SetFlags(LF_PRIORITY);
    link->ApplyFilter();
    return RewriteFoundLink(*this, *link, localRef, value, baseTag);
}
