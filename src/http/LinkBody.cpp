// The body of one object. For now it is read and dropped; saving and resuming come with the
// body transfer.
#include "common/Tick.h"
#include "engine/CCrawlEngine.h"
#include "engine/CCrawlStats.h"
#include "engine/CLink.h"
#include "http/Internet.h"
#include "storage/LocalFile.h"

bool CLink::ReceiveBody() {
    m_nStatus = Reading;
    // Zeroed before Notify, so a listener does not see the count of an earlier attempt.
    m_nBytesRead = 0;
    g_engine.Notify(LinkChanged, this);
    m_dwStartTick = GetTickMs();
    return ReadBinary(*m_pRequest, nullptr, false);
}

bool CLink::OpenOutput() { return true; }

void CLink::CloseOutput() { m_pOutFile.reset(); }

bool CLink::ReadBinary(IDataSource& request, CLocalFile*, bool) {
    for (;;) {
        // The buffer is the one Download allocated, so kReadBlockSize must not exceed
        // kTransferBufferSize.
        std::size_t n = request.Read(m_pBuffer.get(), kReadBlockSize);
        if (n == 0) break;
        m_nBytesRead += n;
        m_dwElapsed = GetTickMs() - m_dwStartTick.load();
        g_stats.AddBytes(static_cast<double>(n));
        // The block just read is already counted. On false Download does not mark the link
        // Complete, and no transfer time is added.
        if (g_engine.IsTimeUp()) return false;
    }
    g_stats.AddTransferMs(m_dwElapsed.load());
    return true;
}

std::string CLink::ProgressText() const { return {}; }

bool CLink::IsSameFileTime() const { return m_ftLocalFile.load() == m_ftLastModified.load(); }
