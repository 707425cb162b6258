// The link's side of style sheets: a text/css body read block by block through the style
// scanner (with the styles setting), every address it names made a child link and rewritten
// for local browsing.
#include "engine/LinkStyles.h"

#include "common/Log.h"
#include "common/Tick.h"
#include "engine/CCrawlEngine.h"
#include "engine/CCrawlStats.h"
#include "engine/CLink.h"
#include "engine/PageLinkBudget.h"
#include "engine/LinkIndex.h"
#include "net/Internet.h"
#include "storage/LocalFile.h"

bool CFoundTagLinks::OnReference(std::string& value, bool embedded, const std::string& tagText) {
    return m_page.ProcessFoundLink(value, tagText, embedded);
}

bool CFoundStyleLinks::OnCssReference(std::string& reference) {
    return m_page.ProcessFoundLink(reference, std::string(), true);
}

bool CLink::ScanCss(IDataSource& request, CLocalFile* file) {
    if (!Transfer().m_pBuffer)
        Transfer().m_pBuffer = std::make_unique<char[]>(kTransferBufferSize);
    char* const buffer = Transfer().m_pBuffer.get();
    Transfer().m_strResolveBase.clear();
    m_writtenReferences.clear();
    CPageLinkBudget budget(Engine().Settings().m_nMaxPageLinks, GetUrl());
    NoteScanStart(*this);
    CCrawlEngine& engine = Engine();

    CFoundStyleLinks links(*this);
    CCssScanner scanner(links);
    std::string text;
    auto readBlock = [&]() -> std::size_t {
        std::size_t n = request.Read(buffer, kReadBlockSize);
        if (n > 0) {
            m_nBytesRead += n;
            m_dwElapsed = GetTickMs() - m_dwStartTick.load();
        }
        return n;
    };
    try {
        for (std::size_t n = readBlock(); n > 0; n = readBlock()) {
            engine.Stats().AddBytes(static_cast<double>(n));
            text.reserve(n + n / 2);
            scanner.Scan(std::string_view(buffer, n), text);
            // Cut short after the block is scanned, before it is written, as a page is.
            ApplyOwnFilter();
            if (!IsWanted())
                return false;
            if (!engine.LetsTransfersFinish() && engine.IsTimeUp())
                return false;
            if (file && !text.empty())
                file->Write(text.data(), text.size());
            text.clear();
            ShowProgress();
        }
        scanner.Finish(text);
        if (file && !text.empty())
            file->Write(text.data(), text.size());
    } catch (const CInternetException&) {
        return false;
    } catch (const CFileError&) {
        return false;
    }
    engine.Stats().AddTransferMs(m_dwElapsed.load());
    return true;
}
