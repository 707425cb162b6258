// The link's side of the local file layout: its path below the save folder, what is saved there
// before a request, and the shortcut to the root page.
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "common/FileTime.h"
#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "engine/SavedCopy.h"
#include "html/HtmlEntities.h"
#include "platform/RegularFile.h"
#include "platform/Shell.h"
#include "settings/CrawlSettings.h"
#include "storage/FolderWalk.h"
#include "storage/LocalFile.h"
#include "storage/LocalPath.h"

namespace {

// What the date check of the download in hand read of its copy, for the request's look at the
// same file: one walk of the folders and one read of its head serve both.
struct CCopyHead {
    bool m_bValid = false;
    std::string m_strPath, m_strRoot;
    std::string m_head;
    std::uint64_t m_nLength = 0;
};
thread_local CCopyHead t_copyHead;
constexpr std::size_t kCopyHeadBytes = 1024;

// The length of the copy at a path as the download in hand last saw it; the index's row
// takes it instead of asking the disk once more.
struct CSavedLength {
    bool m_bValid = false;
    std::string m_strPath;
    std::uint64_t m_nLength = 0;
};
thread_local CSavedLength t_savedLength;

enum class CopyProbe { Unknown, None, Dated };

// The regular file fd (closed here): its date, and its head kept for the request; none when it
// is an alias.
CopyProbe TakeCopyHead(int fd, const std::string& path, const std::string& root, FileTime& ft) {
    struct stat info {};
    std::string head(kCopyHeadBytes, '\0');
    const bool ok = ::fstat(fd, &info) == 0;
    const bool regular = ok && S_ISREG(info.st_mode);
    const ssize_t n = regular ? ::read(fd, head.data(), head.size()) : -1;
    ::close(fd);
    if (!ok)
        return CopyProbe::Unknown;
    if (!regular)
        return CopyProbe::None;
    head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    // An alias left for a redirection stands for another object: its date is not this one's.
    if (IsForwardingPageHead(head))
        return CopyProbe::None;
    ft = FileTimeFromUnix(info.st_mtim.tv_sec, static_cast<std::uint32_t>(info.st_mtim.tv_nsec));
    NoteSavedLength(path, static_cast<std::uint64_t>(info.st_size));
    if (n >= 0) {
        t_copyHead.m_bValid = true;
        t_copyHead.m_strPath = path;
        t_copyHead.m_strRoot = root;
        t_copyHead.m_head = std::move(head);
        t_copyHead.m_nLength = static_cast<std::uint64_t>(info.st_size);
    }
    return CopyProbe::Dated;
}

// The file at path below root as the folder walk below finds it, in one call to the system:
// the kernel refuses every symbolic link and every way out of the save folder itself. Unknown
// when the path is not a plain one below root or the system cannot tell: the walk decides.
CopyProbe ProbeCopyBeneath(const std::string& path, const std::string& root, FileTime& ft) {
    const std::string prefix = JoinLocalPath(root, "");
    if (root.empty() || path.size() <= prefix.size() || path.back() == '/' ||
        path.compare(0, prefix.size(), prefix) != 0 || root.find('\\') != std::string::npos)
        return CopyProbe::Unknown;
    const std::string rest = path.substr(prefix.size());
    if (rest.find('\\') != std::string::npos)
        return CopyProbe::Unknown;
    // The walk refuses "." and ".." where the kernel would only keep them inside.
    for (std::size_t at = 0; at <= rest.size();) {
        const std::size_t end = std::min(rest.find('/', at), rest.size());
        const std::string_view step(rest.data() + at, end - at);
        if (step == "." || step == "..")
            return CopyProbe::Unknown;
        at = end + 1;
    }
    // Kept open by the worker from one object to the next.
    const CFolderHandle folder = OpenSaveFolder(root);
    if (!folder.IsOpen())
        return CopyProbe::Unknown;
    open_how how{};
    // Without blocking: a FIFO in the copy's place must not wait for a writer.
    how.flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const int fd =
        static_cast<int>(::syscall(SYS_openat2, folder.Get(), rest.c_str(), &how, sizeof how));
    const int error = errno;
    if (fd < 0)
        return error == ENOENT ? CopyProbe::None : CopyProbe::Unknown;
    return TakeCopyHead(fd, path, root, ft);
}

// The file at path below root: no copy there (none, an alias, no regular file), or its date
// (and, when it could be read, its head kept for the request). Unknown when the folders cannot
// be walked without following links: the plain checks then decide.
CopyProbe ProbeCopy(const std::string& path, const std::string& root, FileTime& ft) {
    if (const CopyProbe probe = ProbeCopyBeneath(path, root, ft); probe != CopyProbe::Unknown)
        return probe;
    CFolderHandle folder;
    std::string name, error;
    if (path.empty() || !OpenParentFolder(root, path, false, folder, name, error))
        return CopyProbe::Unknown;
    RegularFileOpen why = RegularFileOpen::Ok;
    const int fd = OpenRegularFile(folder.Get(), name, O_RDONLY, 0666, &why);
    struct stat info {};
    if (fd < 0) {
        // Missing, or a symbolic link (an alias): no copy. Unreadable: dated all the same.
        if (why != RegularFileOpen::CannotOpen || errno == ENOENT || errno == ELOOP ||
            ::fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode))
            return CopyProbe::None;
        ft =
            FileTimeFromUnix(info.st_mtim.tv_sec, static_cast<std::uint32_t>(info.st_mtim.tv_nsec));
        return CopyProbe::Dated;
    }
    return TakeCopyHead(fd, path, root, ft);
}

}  // namespace

bool ReadSavedCopyHead(const std::string& path, const std::string& root, std::size_t count,
                       std::string& head, std::uint64_t& length) {
    CCopyHead& kept = t_copyHead;
    if (kept.m_bValid && count <= kCopyHeadBytes && kept.m_strPath == path &&
        kept.m_strRoot == root) {
        kept.m_bValid = false;
        head = kept.m_head.substr(0, count);
        length = kept.m_nLength;
        return true;
    }
    return ReadLocalFileHead(path, root, count, head, length);
}

void NoteSavedLength(const std::string& path, std::uint64_t length) {
    // The disk's look-up takes "\\" as it is, the local file's walk as "/".
    if (path.find('\\') != std::string::npos) {
        ForgetSavedLength();
        return;
    }
    t_savedLength.m_bValid = true;
    t_savedLength.m_strPath = path;
    t_savedLength.m_nLength = length;
}

void ForgetSavedLength() {
    t_savedLength.m_bValid = false;
}

std::uint64_t SavedLengthAt(const std::string& path) {
    if (t_savedLength.m_bValid && t_savedLength.m_strPath == path)
        return t_savedLength.m_nLength;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return static_cast<std::uint64_t>(info.st_size);
    return 0;
}

void CLink::TakeLocalFileDate() {
    // What an earlier download of this thread read serves no other.
    t_copyHead.m_bValid = false;
    ForgetSavedLength();
    const FileTime due = m_ftLocalFile.load();
    if (due < kLocalDateDueUndated)
        return;
    m_ftLocalFile = 0;
    FileTime ft = 0;
    std::string path = GetLocalPath();
    switch (ProbeCopy(path, JoinLocalPath(m_engine.Settings().m_strSaveDirectory, ""), ft)) {
        case CopyProbe::None:
            return;
        case CopyProbe::Dated:
            break;
        case CopyProbe::Unknown:
            // An alias left for a redirection stands for another object: its date is not this
            // one's. Asked second: most links have no file at all, which one stat tells.
            if (!GetLocalFileTime(path, ft) || IsLocalAlias(path))
                return;
            break;
    }
    m_ftLocalFile = ft;
    if (due == kLocalDateDue)
        UpdateKnownDate(DateFromFileTime(ft));
}

void CLink::MakeLocalPath(const std::string& hostAndPath) {
    const CrawlSettings& settings = m_engine.Settings();
    // Made in the thread's buffers: every new link a page names comes here.
    thread_local std::string name, folder;
    MakeLocalNameInto(name, hostAndPath, settings.TestFlag(FLAG_FULL_PATHS));
    // The save folder and the host's folder begin the paths of most links of a crawl: they are
    // kept once. The joined save folder is made again only when the setting changes.
    thread_local std::string saveDirectory, savePrefix;
    thread_local bool saveJoined = false;
    if (!saveJoined || saveDirectory != settings.m_strSaveDirectory) {
        saveDirectory = settings.m_strSaveDirectory;
        savePrefix = JoinLocalPath(saveDirectory, "");
        saveJoined = true;
    }
    folder.assign(savePrefix);
    const std::size_t hostFolder = name.find('/') + 1;
    folder.append(name, 0, hostFolder);
    const std::string_view rest = std::string_view(name).substr(hostFolder);
    {
        CFieldGuard lock(*this);
        KeepInfoTextLocked();
        // A thread's new links nearly all share one of the few folders it met last: the
        // table is not searched for them again.
        thread_local CSharedText recentFolders[4];
        thread_local std::size_t nextRecent = 0;
        CSharedText* recent = nullptr;
        for (CSharedText& candidate : recentFolders)
            if (candidate.Get() == folder)
                recent = &candidate;
        if (recent) {
            m_localFolder.SetAs(*recent);
        } else {
            m_localFolder.Set(folder);
            recentFolders[nextRecent++ % std::size(recentFolders)].SetAs(m_localFolder);
        }
        // Most links' local paths end in their address's path: then that serves for both.
        const std::string_view path = PathLocked();
        m_bLocalNameIsPath = !path.empty() && path.substr(1) == rest;
        m_localName.Set(m_bLocalNameIsPath ? std::string_view() : rest);
    }
    // Copies that may be partial give no date to compare against.
    if (settings.TestFlag(FLAG_SAVE_LOCAL) && m_ftLocalFile.load() == 0)
        m_ftLocalFile = settings.TestFlag(FLAG_RESUME) && m_nKind.load() != LinkKind::KindHtml
                            ? kLocalDateDueUndated
                            : kLocalDateDue;
}

void CLink::CreateRootShortcut(const std::string& folder) {
    std::string name, target;
    {
        std::lock_guard lock(FieldLock());
        // The page's references stand for characters; raw, "&#8212;" would name the file.
        name = DecodeHtmlEntities(m_strTitle.Get());
        MakeFileNameFromTitle(name);
        if (name.empty()) {
            // The host goes into a file name too: clean it the same way.
            std::string host(HostLocked());
            MakeFileNameFromTitle(host);
            name = "Untitled page on " + host;
        }
        m_strTitle = name;
        target = LocalPathLocked();
    }
    // A shortcut that cannot be written is left out without a word.
    CreateInternetShortcut(folder.empty() ? shell::GetDesktopFolder() : folder, name, target);
    // Beside it, a page of the same name that forwards to the copy (a symbolic link when the
    // copy lies in the same folder): every Linux file manager opens that in the browser with a
    // double click. Like every alias it never replaces a saved object's file. Without a save
    // folder the copy's path is relative to the current folder, not to the desktop: no alias.
    if (!folder.empty() && name.find('\0') == std::string::npos)
        CreateLocalAlias(JoinLocalPath(folder, name + ".html"), target, true, folder);
}
