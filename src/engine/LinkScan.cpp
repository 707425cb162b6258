// The link's side of page scanning: the body read block by block through the tokenizer, every
// address found in a tag made a child link and rewritten for local browsing.
#include <string>
#include <string_view>

#include "common/Log.h"
#include "common/StrUtil.h"
#include "common/Tick.h"
#include "engine/CCrawlEngine.h"
#include "engine/CCrawlStats.h"
#include "engine/CLink.h"
#include "engine/LinkIndex.h"
#include "engine/LinkReferences.h"
#include "engine/LinkStyles.h"
#include "engine/PageLinkBudget.h"
#include "html/HtmlTokenizer.h"
#include "html/TagReferences.h"
#include "net/Internet.h"
#include "storage/LocalFile.h"
#include "url/UrlUtil.h"

namespace {

constexpr const char* kNoFollowNotice =
    "'NoFollow' HTML tag prohibits Sitegarner from garning links on page %s.";

// Tags go to the page's link handling, the title to the link's guarded field, the text of
// style elements to the style scanner (with the styles setting).
class CPageTagHandler : public IHtmlTagHandler {
public:
    CPageTagHandler(CLink& page, bool followStyles) : m_page(page), m_styles(page, followStyles) {}
    void OnTag(std::string& tagText) override { m_page.ProcessTag(tagText); }
    void OnTitle(const std::string& title) override {
        m_page.SetTitle(title);
        m_page.UpdateText();
    }
    IHtmlTextFilter* TextFilterAfter(const std::string& tagText) override {
        return m_styles.After(tagText);
    }

private:
    CLink& m_page;
    CPageStyleElements m_styles;
};

}  // namespace

bool CLink::ScanHtml(IDataSource& request, CLocalFile* file, bool resume) {
    AssertWorkerOwns();
    if (!Transfer().m_pBuffer)
        Transfer().m_pBuffer = std::make_unique<char[]>(kTransferBufferSize);
    char* const buffer = Transfer().m_pBuffer.get();
    Transfer().m_strResolveBase.clear();
    m_writtenReferences.clear();
    NoteScanStart(*this);

    // A partial copy is read (and scanned, not written) before the network continues it.
    bool fromLocal = HasFlag(LF_LOCAL) && file != nullptr;
    if (!fromLocal && IsStyleSheetScan(*this, OwnMimeType()))
        return ScanCss(request, file);
    CPageLinkBudget budget(m_engine.Settings().m_nMaxPageLinks, m_strUrl);
    CLocalFile* output = fromLocal ? nullptr : file;
    CPageTagHandler handler(*this, m_engine.Settings().m_bFollowStyles);
    // The page's own title, which only its worker writes: read without the lock.
    AssertWorkerOwns();
    CHtmlTokenizer scan(handler, m_engine.Settings().TestFlag(FLAG_REMOVE_TAGS),
                        std::string(m_strTitle.Get()));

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
                m_engine.Stats().AddBytes(static_cast<double>(n));

            scan.ScanBlock(buffer, n);
            scan.StoreTitle();

            // Cut short after the block is scanned, before it is written.
            ApplyOwnFilter();
            if (!IsWanted())
                return false;
            if (!m_engine.LetsTransfersFinish() && m_engine.IsTimeUp())
                return false;

            std::string& pageText = scan.PageText();
            if (output && !pageText.empty())
                output->Write(pageText.data(), pageText.size());
            // Emptied also when nothing is saved, so no more than a block is ever held.
            pageText.clear();

            ShowProgress();
        }
        // A style element the page does not close still holds its last bytes.
        scan.Finish();
        if (output && !scan.PageText().empty())
            output->Write(scan.PageText().data(), scan.PageText().size());
    } catch (const CInternetException& e) {
        ReportTransferError(*this, e);
        return false;
    } catch (const CFileError& e) {
        ReportSaveError(*this, e.what());
        return false;
    }

    if (!HasFlag(LF_LOCAL))
        m_engine.Stats().AddTransferMs(m_dwElapsed.load());
    return true;
}

void CLink::ProcessTag(std::string& tagText) {
    // Every attribute found needs an "="; most tags (closing tags, <p>, <br>) have none.
    if (tagText.find('=') == std::string::npos)
        return;
    // Made once for the robots test and the search for addresses.
    thread_local std::string lower;
    LowerAsciiInto(lower, tagText);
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

    CFoundTagLinks links(*this);
    VisitTagReferences(tagText, lower, Engine().Settings().m_bFollowStyles, links);
}

bool CLink::ProcessFoundLink(std::string& value, const std::string& tagText, bool embedded) {
    if (value.empty() || value.front() == '#')
        return false;
    // Past the most links one page may give, a reference stays as the page wrote it.
    CPageLinkBudget* budget = CPageLinkBudget::Current();
    if (budget && !budget->MayTake())
        return false;
    // As in a browser, only the first base tag's href is the page's base: rewriting against
    // any other address of a base tag (or against an "href" a browser does not read as an
    // attribute, such as one glued to a byte before it) would make the page's references lead
    // elsewhere.
    std::string href;
    std::size_t start = 0, end = 0;
    bool browserHref = false;
    if (IsBaseTag(tagText) && ResolveBase().empty() &&
        GetAttributeValue(tagText, "href", href, &start, &end)) {
        for (const CTagAttribute& attribute : ParseTagAttributes(tagText))
            if (attribute.m_strName == "href" && attribute.m_nValueStart == start)
                browserHref = true;
    }
    const bool baseTag = browserHref && (DecodeEntities(href), href == value);

    // FindOrAddChild's steps in the thread's buffers, with one look-up of the visited table
    // (after the redirect map): a link already known costs no allocation.
    thread_local std::string address, fragment, localPath;
    if (!CombineUrl(ResolveBase().empty() ? m_strUrl : ResolveBase(), value, address))
        address = value;
    const std::size_t hash = address.find('#');
    const bool hasFragment = hash != std::string::npos;
    if (hasFragment) {
        fragment.assign(address, hash + 1);
        address.resize(hash);
    }
    CLink* link = m_engine.FindVisitedAfterRedirect(address);
    if (!link) {
        bool made;
        {
            // No other thread meets the link before AttachChild: its fields are set without the
            // lock, which every other worker would wait for meanwhile.
            link = new CLink(m_engine);
            CUnpublished unpublished(*link);
            made = link->Reset(address, m_nDepth + 1);
        }
        if (!made) {
            delete link;
            return false;
        }
        AttachChild(link);
    }
    if (budget)
        budget->Took();
    if (baseTag && ResolveBase().empty()) {
        // The first base tag decides what the page's later addresses mean, as in a browser:
        // resolving them against the page would fetch objects the page never names. When its
        // address is too long to combine, the link stands for it, as it does for rewriting;
        // either way no later base tag is taken.
        std::string base;
        Transfer().m_strResolveBase =
            WithoutFragment(CombineUrl(m_strUrl, value, base) ? base : link->GetUrl());
    }
    if (embedded)
        link->SetFlags(LF_PRIORITY);
    // What the steps below read of the found link, in one hold of the lock (every worker takes
    // it for every reference): whether it has a parent yet, its local path (not looked at
    // without rewriting), its address for the index. Its own worker may move it (a
    // redirection) as well before this hold as after it; the filters change none of these.
    thread_local std::string foundUrl;
    thread_local CRobotsKey robotsKey;
    const bool adjust = m_engine.Settings().TestFlag(FLAG_ADJUST_LINKS);
    const bool remember = DownloadMemory(*this) != nullptr;
    robotsKey.m_bRead = adjust && m_engine.Robots().HasAnyRules();
    bool hasParent;
    {
        std::lock_guard lock(FieldLock());
        hasParent = link->m_pParent != nullptr;
        if (adjust)
            link->LocalPathIntoLocked(localPath);
        if (robotsKey.m_bRead)
            link->RobotsKeyIntoLocked(robotsKey.m_strOrigin, robotsKey.m_strPath);
        if (remember)
            foundUrl.assign(link->m_strUrl);
    }
    link->ApplyFilterWith(hasParent);
    const std::size_t written = m_writtenReferences.size();
    const bool rewritten = RewriteFoundLink(*link, localPath, hasFragment ? &fragment : nullptr,
                                            value, baseTag, &robotsKey);
    NoteFoundReference(
        *this, *link, embedded,
        m_writtenReferences.size() > written ? &m_writtenReferences[written] : nullptr,
        remember ? &foundUrl : nullptr);
    return rewritten;
}
