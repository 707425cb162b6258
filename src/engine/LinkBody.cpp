// The body of one object: into its local file, resuming a partial copy or recognising an
// unchanged one.
#include <sys/mman.h>

#include <memory>
#include <utility>

#include "common/Format.h"
#include "common/Log.h"
#include "common/StrUtil.h"
#include "common/Tick.h"
#include "engine/CCrawlEngine.h"
#include "engine/CCrawlStats.h"
#include "engine/CLink.h"
#include "engine/SavedCopy.h"
#include "url/UrlUtil.h"
#include "net/Internet.h"
#include "storage/LocalFile.h"
#include "storage/LocalPath.h"

namespace {

// Thrown by the source below; no handler of the transfer loops mistakes it for a network error.
struct CObjectTooLarge {};

// The body as the transfer loops read it, ended once it grows past the largest object allowed
// (0: no limit), whatever length the server announced.
class CSizeLimitedSource : public IDataSource {
public:
    CSizeLimitedSource(IDataSource& source, std::uint64_t limit, CCrawlEngine& engine)
        : m_source(source), m_nLimit(limit), m_engine(engine) {}

    std::size_t Read(char* buffer, std::size_t count) override {
        std::size_t n = m_source.Read(buffer, count);
        // The run's rate limit, if any, holds the reading back.
        m_engine.ThrottleRead(n);
        m_nPosition += n;
        if (m_nLimit > 0 && m_nPosition > m_nLimit) {
            m_bExceeded = true;
            throw CObjectTooLarge();
        }
        return n;
    }
    void Seek(std::uint64_t offset) override {
        m_source.Seek(offset);
        m_nPosition = offset;
    }
    bool Exceeded() const { return m_bExceeded; }

private:
    IDataSource& m_source;
    std::uint64_t m_nLimit;
    CCrawlEngine& m_engine;
    std::uint64_t m_nPosition = 0;
    bool m_bExceeded = false;
};

void ReportTooLarge(CLink& link, std::uint64_t limit) {
    std::string text =
        StrFormat("%s is larger than the maximum object size (%s)", link.GetUrl().c_str(),
                  FormatByteSize(static_cast<double>(limit)).c_str());
    LogMessage(text);
    link.SetInfo(text);
}

}  // namespace

void ReportTransferError(CLink& link, const CInternetException& error) {
    std::string text = Truncate(error.m_strText, 1024);
    LogMessage(StrFormat("Error downloading %s - %s", link.GetUrl().c_str(), text.c_str()));
    link.SetInfo(PrintableAscii(text));
}

void ReportSaveError(CLink& link, const std::string& systemText) {
    std::string text = StrFormat("Failed to write output file for %s (%s).",
                                 link.GetPlainPath().c_str(), Truncate(systemText, 255).c_str());
    // The address's path says which object; the local file says where the disk refused it.
    LogMessage(text + " The local file is " + link.GetLocalPath() + ".");
    link.SetInfo(text);
}

bool CLink::ReceiveBody() {
    AssertWorkerOwns();
    // A 304 answer, or the last byte of a complete copy: nothing to open or read; the local
    // copy stays as it is.
    if ((m_nLastStatusCode == 304 || m_nLastStatusCode == 206) && HasFlag(LF_UNCHANGED))
        return true;

    // They describe the transfer that starts now, not an earlier attempt of this link.
    ClearFlags(LF_LOCAL | LF_RESUMED | LF_UNCHANGED);
    m_nStatus = LinkStatus::Reading;
    m_nBytesRead = 0;
    SetTitle("");
    m_engine.Notify(CrawlEvent::LinkChanged, this);
    m_dwStartTick = GetTickMs();
    m_dwElapsed = 0;

    const CrawlSettings& settings = m_engine.Settings();
    bool result = false;
    bool resume = false;
    bool transfer = true;
    // A link whose object cannot be saved (too large, or no file for it) fails.
    const std::uint64_t limit = settings.MaxObjectBytes();
    if (limit > 0 && m_nContentLength.load() > limit) {
        ReportTooLarge(*this, limit);
        transfer = false;
    } else if (!OpenOutput()) {
        transfer = false;
    }
    const std::unique_ptr<CLocalFile>& output = Transfer().m_pOutFile;
    CLocalFile* file = output && output->IsOpen() ? output.get() : nullptr;

    if (file && settings.TestFlag(FLAG_RESUME)) {
        std::uint64_t have = file->GetLength();
        std::uint64_t length = m_nContentLength.load();
        // Only binaries are completed. A saved page is no byte-for-byte prefix of the server's:
        // its links may be rewritten, its tags removed, its lone CRs completed; continuing it
        // from the server's offset would splice the page.
        bool completable = have > 0 && have < length && m_nKind.load() == LinkKind::KindBinary;
        if (IsSameFileTime()) {
            if (completable) {
                LogMessage(StrFormat("Resuming %s (%s of %s already read)", GetPath().c_str(),
                                     FormatByteSize(static_cast<double>(have)).c_str(),
                                     FormatByteSize(static_cast<double>(length)).c_str()));
                SetFlags(LF_LOCAL | LF_RESUMED);
                resume = true;
            } else if (have == length && length > 0 && m_nKind.load() == LinkKind::KindBinary) {
                SetFlags(LF_LOCAL | LF_UNCHANGED);
                m_engine.Stats().CountUnchanged();
                result = true;
                transfer = false;
            }
        }
    }

    // A part from inside the object continues the copy it was asked for, or nothing: written
    // as the whole it would splice the object (the copy changed since the request).
    std::uint64_t first = 0, last = 0, total = 0;
    if (transfer && file && !resume &&
        Transfer().m_pRequest->QueryContentRange(first, last, total) && first > 0) {
        ReportSaveError(*this, "the local copy changed while its rest was asked for");
        transfer = false;
    }

    if (transfer) {
        CSizeLimitedSource source(*Transfer().m_pRequest, limit, m_engine);
        try {
            // A new version is written beside a copy already there and takes its place only
            // once it is whole, so a transfer that breaks off leaves the copy as it was.
            if (file && !resume)
                file->BeginNewVersion();
            result = m_nKind.load() == LinkKind::KindHtml ? ScanHtml(source, file, resume)
                                                          : ReadBinary(source, file, resume);
            if (result && file)
                file->CommitNewVersion();
        } catch (const CFileError& e) {
            ReportSaveError(*this, e.what());
            result = false;
        } catch (const CObjectTooLarge&) {
            result = false;
        }
        if (source.Exceeded()) {
            ReportTooLarge(*this, limit);
            result = false;
        }
        if (GetShowInformation())
            LogMessage(
                StrFormat("Read file in %0.2fs (%s)", m_dwElapsed.load() * 0.001, m_strUrl.c_str()),
                true);
        // The one part kept is a binary's that a later crawl can complete: its file carries
        // the server's date, which tells its version. Any other part would pass for the whole
        // object (a page is never completed, and without resuming or a date nothing can).
        bool resumable = settings.TestFlag(FLAG_RESUME) && m_nKind.load() == LinkKind::KindBinary &&
                         m_ftLastModified.load() != 0 && !source.Exceeded();
        if (!result && file && (!resumable || file->IsWritingBeside()))
            file->DiscardNewVersion();
    }

    if (settings.TestFlag(FLAG_SAVE_LOCAL)) {
        if (!m_pParent)
            CreateRootShortcut(settings.m_strSaveDirectory);
        if (result && file) {
            std::string local = GetLocalPath();
            // Pages scanned before a redirection moved the link point at its earlier names.
            for (const std::string& former : m_formerLocalPaths)
                CreateLocalAlias(former, local, m_nKind.load() == LinkKind::KindHtml,
                                 JoinLocalPath(settings.m_strSaveDirectory, ""));
            if (HasFlag(LF_RESUMED) || !HasFlag(LF_LOCAL)) {
                std::string relative = local;
                // The folder as the local path begins with it (one separator, whatever the text).
                MakeRelativePath(JoinLocalPath(settings.m_strSaveDirectory, ""), relative);
                SetInfo(StrFormat(HasFlag(LF_RESUMED) ? "Resumed as %s" : "Saved as %s",
                                  relative.c_str()));
            } else {
                SetInfo(StrFormat("Read local file %s", local.c_str()));
            }
        }
    }
    return result;
}

bool CLink::OpenOutput() {
    if (!m_engine.Settings().TestFlag(FLAG_SAVE_LOCAL))
        return true;
    // What was seen of the copy before no longer tells its length.
    ForgetSavedLength();
    std::unique_ptr<CLocalFile>& output = Transfer().m_pOutFile;
    if (m_nKind.load() == LinkKind::KindHtml)
        output = std::make_unique<CLocalHtmlFile>();
    else
        output = std::make_unique<CLocalFile>();
    std::string error;
    // No folder below the save folder is taken through a symbolic link; one in the file's own
    // place is an alias, which the copy replaces.
    const std::string root = JoinLocalPath(m_engine.Settings().m_strSaveDirectory, "");
    const std::string local = GetLocalPath();
    if (output->Open(local,
                     CLocalFile::modeCreate | CLocalFile::modeNoTruncate |
                         CLocalFile::modeReadWrite | CLocalFile::shareExclusive |
                         CLocalFile::modeReplaceLink,
                     error, root)) {
        // The date of a copy found here decides the resume below. A file this open has just
        // created carries no date of any version, so it gives none; and a copy that this transfer
        // is about to replace is no date for later conditional requests either, so the known
        // date is left alone.
        FileTime ft = 0;
        if (m_ftLocalFile.load() == 0 && output->GetLength() > 0 && output->GetTime(ft))
            m_ftLocalFile = ft;
        return true;
    }
    std::string text = StrFormat("Failed to open output file for %s (%s).", GetPlainPath().c_str(),
                                 Truncate(error, 255).c_str());
    LogMessage(text + " The local file is " + local + ".");
    SetInfo(text);
    CloseOutput();
    return false;
}

void CLink::CloseOutput() {
    // Nothing to close has no block to make.
    if (!m_pTransfer || !m_pTransfer->m_pOutFile)
        return;
    std::unique_ptr<CLocalFile>& output = m_pTransfer->m_pOutFile;
    if (output->IsOpen()) {
        try {
            // A complete object may be empty, and pages linking to it need its file.
            output->CloseWithTime(m_ftLastModified.load(),
                                  m_nStatus.load() == LinkStatus::Complete);
            if (std::uint64_t length = 0; output->GetClosedLength(length))
                NoteSavedLength(output->GetPath(), length);
        } catch (...) {
            // The copy stays as written; a later crawl compares its date and length again.
        }
    }
    output.reset();
}

namespace {

// A thread's binaries are read block by block, each checked as it comes, but written in one go
// once this much is gathered or the body ends: most objects then take one write. Measured, 64 KB
// per thread added its whole size to the peak resident memory; 16 KB adds nothing to see.
constexpr std::size_t kGatherBytes = 4 * kTransferBufferSize;

// Mapped on its own: a long-lived block in the thread's heap keeps the memory freed below it
// from going back to the system.
class CGatherBuffer {
public:
    CGatherBuffer() = default;
    ~CGatherBuffer() {
        if (m_pData)
            ::munmap(m_pData, kGatherBytes);
    }
    CGatherBuffer(const CGatherBuffer&) = delete;
    CGatherBuffer& operator=(const CGatherBuffer&) = delete;

    // Null when the system has no memory for it.
    char* Get() {
        if (!m_pData) {
            void* p = ::mmap(nullptr, kGatherBytes, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            m_pData = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
        }
        return m_pData;
    }

private:
    char* m_pData = nullptr;
};
thread_local CGatherBuffer t_gather;

}  // namespace

bool CLink::ReadBinary(IDataSource& request, CLocalFile* file, bool resume) {
    bool result = false;
    bool local = HasFlag(LF_LOCAL);
    // Without the gather buffer, each block is written as it comes.
    char* gather = t_gather.Get();
    const std::size_t capacity = gather ? kGatherBytes : kTransferBufferSize;
    if (!gather)
        gather = Transfer().m_pBuffer.get();
    std::size_t pending = 0;  // read, not yet written
    auto flush = [&] {
        const std::size_t count = std::exchange(pending, 0);
        if (file && count > 0)
            file->Write(gather, count);
    };
    // What was read before a failure is in the file as if written block by block; a write
    // that fails says so instead, as it would have when the block was written.
    auto flushAfter = [&]() -> bool {
        try {
            flush();
            return true;
        } catch (const CFileError& e) {
            ReportSaveError(*this, e.what());
            return false;
        }
    };
    try {
        if (resume && file) {
            std::uint64_t have = file->GetLength();
            request.Seek(have);
            m_nBytesRead = have;
        }
        std::size_t n = request.Read(gather, kReadBlockSize);
        // A body that ends at once is an empty object, complete like an empty page; a copy
        // being completed that gets nothing more is not.
        if (n == 0)
            return !resume;
        result = true;
        m_nBytesRead += n;
        m_dwElapsed = GetTickMs() - m_dwStartTick.load();
        while (n > 0) {
            pending += n;
            ApplyOwnFilter();
            if (!IsWanted()) {
                result = false;
                break;
            }
            if (!m_engine.LetsTransfersFinish() && m_engine.IsTimeUp()) {
                result = false;
                break;
            }
            ShowProgress();
            if (!local)
                m_engine.Stats().AddBytes(static_cast<double>(n));
            if (capacity - pending < kReadBlockSize)
                flush();
            n = request.Read(gather + pending, kReadBlockSize);
            m_nBytesRead += n;
            m_dwElapsed = GetTickMs() - m_dwStartTick.load();
            if (local)
                SleepMs(50);
        }
        flush();
    } catch (const CFileError& e) {
        ReportSaveError(*this, e.what());
        result = false;
    } catch (const CInternetException& e) {
        // There is no retry for a body that broke off, but it is said why the object failed.
        if (flushAfter())
            ReportTransferError(*this, e);
        result = false;
    } catch (...) {
        // A failure while the body is read ends this object; there is no retry for it.
        flushAfter();
        result = false;
    }
    if (!local)
        m_engine.Stats().AddTransferMs(m_dwElapsed.load());
    return result;
}

namespace {

// The part in brackets of FormatProgressText.
std::string FormatProgress(std::uint64_t read, std::uint64_t length, std::uint32_t elapsedMs) {
    std::string progress;
    if (length > 0 && read <= length) {
        // Whole percent rounded down, exact for any 64-bit length.
        __extension__ using Wide = unsigned __int128;
        int percent = static_cast<int>(static_cast<Wide>(read) * 100 / length);
        progress = StrFormat("%d%%", percent);
        if (elapsedMs > 5000 && percent > 0) {
            std::uint64_t remainingMs = static_cast<std::uint64_t>(elapsedMs) /
                                        static_cast<unsigned>(percent) *
                                        static_cast<unsigned>(100 - percent);
            std::uint64_t seconds = remainingMs / 1000;
            if (seconds >= 1)
                progress += " - " + FormatDuration(static_cast<double>(seconds)) + " remaining";
        }
    } else {
        progress = FormatByteSize(static_cast<double>(read));
    }
    return progress;
}

}  // namespace

std::string FormatProgressText(const std::string& name, std::uint64_t read, std::uint64_t length,
                               std::uint32_t elapsedMs) {
    return StrFormat("Reading %s (%s)", name.c_str(),
                     FormatProgress(read, length, elapsedMs).c_str());
}

std::string CLink::ProgressText() const {
    std::string name = HasFlag(LF_LOCAL) ? GetLocalPath() : GetPlainPath();
    return FormatProgressText(name, m_nBytesRead.load(), m_nContentLength.load(),
                              m_dwElapsed.load());
}

void CLink::ShowProgress() const {
    // Called for every block: the whole text is made only when what it shows changed.
    if (GetThreadSlot() < 0)
        return;
    struct CShown {
        const CLink* link = nullptr;
        std::uint32_t startTick = 0;
        bool local = false;
        std::uint64_t sets = 0;
        std::string progress;
    };
    thread_local CShown shown;
    const bool local = HasFlag(LF_LOCAL);
    std::string progress =
        FormatProgress(m_nBytesRead.load(), m_nContentLength.load(), m_dwElapsed.load());
    if (shown.link == this && shown.startTick == m_dwStartTick.load() && shown.local == local &&
        shown.sets == GetThreadStatusSets() && shown.progress == progress)
        return;
    // On the link's own worker (its status line): read without the lock.
    std::string name = local ? OwnLocalPath() : std::string(OwnPlainPath());
    SetThreadStatus(StrFormat("Reading %s (%s)", name.c_str(), progress.c_str()));
    shown = {this, m_dwStartTick.load(), local, GetThreadStatusSets(), std::move(progress)};
}

bool CLink::IsSameFileTime() const {
    // Without the server's date nothing says the copy is the same version.
    FileTime server = m_ftLastModified.load();
    return server != 0 && m_ftLocalFile.load() == server;
}
