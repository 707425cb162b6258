// Fetching one object: the request and its answer. For now a plain GET; redirections,
// retries and the rest of the answer handling come with the request layer.
#include "common/Log.h"
#include "common/StrUtil.h"
#include "engine/CCrawlEngine.h"
#include "engine/CCrawlStats.h"
#include "engine/CLink.h"
#include "http/Internet.h"

// Takes one link from the filter to its final status. True means complete or put back to wait,
// false means skipped or failed. Exceptions from the request and the body end here, so one bad
// link does not unwind into the caller.
bool CLink::Download(CHttpConnection& connection) {
    bool result = false;
    ApplyFilter();
    if (!IsWanted()) {
        g_stats.CountSkipped();
        if (!HasFlag(LF_INCLUDED)) SetInfo("URL removed from download by user.");
    } else {
        try {
            m_pBuffer.reset(new char[kTransferBufferSize]);
            SetThreadStatus(StrFormat("Downloading %s", GetPlainPath().c_str()));
            if (SendRequest(connection)) {
                if (ReceiveBody()) {
                    m_nStatus = Complete;
                    result = true;
                    g_stats.CountCompleted(m_nKind.load() == KindBinary);
                    QueueChildren();
                }
                if (CLink* parent = GetParentLink()) parent->AdjustPending(false);
            }
        } catch (const CInternetException& e) {
            std::string text = Truncate(e.m_strText, 1024);
            LogMessage(StrFormat("Error downloading %s - %s", m_strUrl.c_str(), text.c_str()));
            SetInfo(PrintableAscii(text));
            // Failing to connect ends more than this link: the flag is set on the engine's
            // settings, which the links share.
            if (e.m_dwError == ERROR_INTERNET_CANNOT_CONNECT)
                g_engine.m_settings.SetFlag(FLAG_STOPPING, true);
        } catch (...) {
            LogMessage("A serious unknown error occurred (exception).");
        }
        // Freed outside the try, so a request that threw gives its buffer back too.
        m_pBuffer.reset();
        if (!result) {
            // A link set to Requeued during the transfer is no failure: it waits again as Pending
            // and the caller gets true.
            if (m_nStatus.load() == Requeued) {
                m_nStatus = Pending;
                result = true;
            } else {
                m_nStatus = Failed;
            }
        }
    }
    // Also reached by a skipped link, which opened neither request nor file; both calls cope with
    // that.
    CloseOutput();
    CloseRequest();
    g_engine.Notify(LinkChanged, this);
    // A skipped link has result false as well; the status tells it from a failed one.
    if (!result && m_nStatus.load() == Failed) g_stats.CountFailed();
    return result;
}

bool CLink::SendRequest(CHttpConnection& connection) {
    std::string headers = g_engine.m_strHeaders;
    CLink* parent = GetParentLink();
    std::string referer = parent ? parent->m_strValidUrl : std::string();
    m_pRequest = connection.OpenRequest("GET", m_strPath, referer, 1,
                                        INTERNET_FLAGS_DOWNLOAD | INTERNET_FLAG_NO_CACHE_WRITE);
    m_pRequest->AddRequestHeaders(headers);
    SetThreadStatus(StrFormat("Requesting %s...", m_strUrl.c_str()));
    if (!m_pRequest->SendRequest()) {
        LogMessage(StrFormat("Error sending request for %s", m_strPath.c_str()));
        return false;
    }
    m_nLastStatusCode = m_pRequest->QueryStatusCode();
    SetThreadStatus("Received response");
    if (m_nLastStatusCode != 200) {
        ReportStatus(m_nLastStatusCode);
        return false;
    }
    std::uint64_t length = 0;
    // When the answer gives no length, m_nContentLength keeps its former value.
    if (m_pRequest->QueryContentLength(length)) m_nContentLength = length;
    ClassifyContent();
    return true;
}

void CLink::ReportStatus(unsigned code) {
    std::string text = StrFormat("Status: %u - %s", code, m_strUrl.c_str());
    LogMessage(text);
    SetInfo(text);
}

bool CLink::Retry(const char*) { return false; }

void CLink::ProcessContentLocation() {}

void CLink::ClassifyContent() {
    std::string type;
    if (!m_pRequest->QueryInfo("Content-Type", type) || type.empty()) type = "unknown";
    SetMimeType(type);
    // Looks for a part of the type, so "text/plain" and "application/xhtml+xml" both give
    // KindHtml, while "image/png" and the default "unknown" give KindBinary.
    m_nKind = (type.find("html") != std::string::npos || type.find("text") != std::string::npos)
                  ? KindHtml
                  : KindBinary;
}

void CLink::CloseRequest() {
    // m_pRequest is empty when the link was skipped or OpenRequest threw.
    if (m_pRequest) m_pRequest->Close();
    m_pRequest.reset();
}
