#include "storage/FolderWalk.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "common/StrUtil.h"
#include "storage/LocalPath.h"

namespace {

std::string SystemText(int error) {
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer);  // the GNU form returns the text
}

std::string Slashed(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The folder of a path as it stands; "" means the current folder.
bool OpenPlainParent(const std::string& path, bool create, CFolderHandle& folder, std::string& name,
                     std::string& error) {
    std::size_t slash = path.rfind('/');
    std::string parent = slash == std::string::npos ? "." : path.substr(0, slash);
    if (parent.empty())
        parent.assign(1, '/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (create)
        CreateFolderPath(path);
    int fd = ::open(parent.c_str(), kFolderFlags);
    if (fd < 0) {
        error = SystemText(errno);
        return false;
    }
    folder = CFolderHandle(fd);
    return true;
}

// A folder kept open by a worker, under the text it was reached by.
struct CKeptFolder {
    std::string m_key;
    std::shared_ptr<const CSharedFolder> m_folder;
    std::chrono::steady_clock::time_point m_opened;
    std::uint64_t m_nUsed = 0;  // when it last served, counted in uses of the thread's folders
};

// Opened again after this long: a folder moved or replaced meanwhile is then found again.
constexpr auto kKeptFolderLife = std::chrono::seconds(1);

// Objects of one thread seldom follow each other in one folder, but most of a site's lie in a
// few folders.
constexpr std::size_t kKeptParents = 8;

struct CKeptState {
    bool m_bKeeping = false;
    CKeptFolder m_root;  // the save folder, keyed by its path
    // The last files' folders, keyed by the root, a NUL, their steps; the one unused longest
    // makes way.
    CKeptFolder m_parents[kKeptParents];
    std::uint64_t m_nUses = 0;

    CKeptFolder& NextParent() {
        CKeptFolder* oldest = &m_parents[0];
        for (CKeptFolder& parent : m_parents)
            if (parent.m_nUsed < oldest->m_nUsed)
                oldest = &parent;
        oldest->m_nUsed = ++m_nUses;
        return *oldest;
    }
};
thread_local CKeptState t_kept;

std::atomic<bool> g_walkOnly{false};  // set by tests, or when the system lacks openat2

const CKeptFolder* Fresh(const CKeptFolder& kept, const std::string& key) {
    if (!kept.m_folder || kept.m_key != key ||
        std::chrono::steady_clock::now() - kept.m_opened > kKeptFolderLife)
        return nullptr;
    return &kept;
}

// fd handed out, and kept under key when this thread keeps folders.
CFolderHandle Keep(CKeptFolder& slot, const std::string& key, int fd) {
    if (!t_kept.m_bKeeping)
        return CFolderHandle(fd);
    slot.m_key = key;
    slot.m_folder = std::make_shared<const CSharedFolder>(fd);
    slot.m_opened = std::chrono::steady_clock::now();
    return CFolderHandle(slot.m_folder);
}

// The save folder (its text trimmed of trailing slashes); errno set when it cannot be opened.
CFolderHandle OpenRoot(const std::string& root, bool allowKept) {
    if (allowKept && t_kept.m_bKeeping)
        if (const CKeptFolder* kept = Fresh(t_kept.m_root, root))
            return CFolderHandle(kept->m_folder);
    const int fd = ::open(root.empty() ? "." : root.c_str(), kFolderFlags);
    if (fd < 0)
        return CFolderHandle();
    return Keep(t_kept.m_root, root, fd);
}

std::string ParentKey(const std::string& root, const std::string& steps) {
    std::string key = root;
    key += '\0';
    key += steps;
    return key;
}

// The folder the steps lead to from the save folder, in one call where the system refuses
// every link and every way out on its own; false leaves it to the walk (which also gives the
// reason). Steps hold no "." or "..".
bool OpenBeneath(const std::string& root, const std::string& steps, CFolderHandle& folder) {
    const std::string key = ParentKey(root, steps);
    if (t_kept.m_bKeeping)
        for (CKeptFolder& parent : t_kept.m_parents)
            if (Fresh(parent, key)) {
                parent.m_nUsed = ++t_kept.m_nUses;
                folder = CFolderHandle(parent.m_folder);
                return true;
            }
    CFolderHandle top = OpenRoot(root, true);
    if (!top.IsOpen())
        return false;
    if (steps.empty()) {
        folder = std::move(top);
        return true;
    }
    if (g_walkOnly.load(std::memory_order_relaxed))
        return false;
    open_how how{};
    how.flags = kFolderFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const int fd =
        static_cast<int>(::syscall(SYS_openat2, top.Get(), steps.c_str(), &how, sizeof how));
    if (fd < 0) {
        if (errno == ENOSYS)
            g_walkOnly = true;
        return false;
    }
    folder = Keep(t_kept.NextParent(), key, fd);
    return true;
}

// One folder at a time from the save folder, making missing ones when create is set.
bool WalkBeneath(const std::string& root, const std::string& prefix,
                 const std::vector<std::string>& steps, const std::string& joined, bool create,
                 bool allowKept, CFolderHandle& folder, std::string& error) {
    // The save folder is made once, not checked step by step for every file.
    CFolderHandle current = OpenRoot(root, allowKept);
    if (!current.IsOpen() && errno == ENOENT && create) {
        CreateFolderPath(prefix);
        current = OpenRoot(root, false);
    }
    if (!current.IsOpen()) {
        error = SystemText(errno);
        return false;
    }
    std::string walked;  // the steps so far, for the error text
    for (const std::string& step : steps) {
        walked += (walked.empty() ? "" : "/") + step;
        if (step == "." || step == "..") {
            error = StrFormat("The path leaves the save folder at %s", walked.c_str());
            return false;
        }
        int next = ::openat(current.Get(), step.c_str(), kFolderFlags | O_NOFOLLOW);
        if (next < 0 && errno == ENOENT && create) {
            if (::mkdirat(current.Get(), step.c_str(), 0777) != 0 && errno != EEXIST) {
                error = SystemText(errno);
                return false;
            }
            next = ::openat(current.Get(), step.c_str(), kFolderFlags | O_NOFOLLOW);
        }
        if (next < 0) {
            int e = errno;
            struct stat st {};
            if (::fstatat(current.Get(), step.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode))
                error = StrFormat("%s is a symbolic link, which is not followed", walked.c_str());
            else
                error = SystemText(e);
            return false;
        }
        current = CFolderHandle(next);
    }
    if (!steps.empty() && !current.IsKept())
        current = Keep(t_kept.NextParent(), ParentKey(root, joined), current.Release());
    folder = std::move(current);
    return true;
}

}  // namespace

CSharedFolder::~CSharedFolder() {
    if (m_fd >= 0)
        ::close(m_fd);
}

CFolderHandle::~CFolderHandle() {
    Close();
}

CFolderHandle::CFolderHandle(CFolderHandle&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_kept(std::move(other.m_kept)) {}

CFolderHandle& CFolderHandle::operator=(CFolderHandle&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_kept = std::move(other.m_kept);
    }
    return *this;
}

int CFolderHandle::Release() {
    if (m_kept)
        return -1;
    return std::exchange(m_fd, -1);
}

void CFolderHandle::Close() {
    if (m_kept)
        m_kept.reset();
    else if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

CKeptFolders::CKeptFolders() : m_bWasKeeping(t_kept.m_bKeeping) {
    t_kept.m_bKeeping = true;
}

CKeptFolders::~CKeptFolders() {
    DropKeptFolders();
    t_kept.m_bKeeping = m_bWasKeeping;
}

void DropKeptFolders() {
    t_kept.m_root = CKeptFolder();
    for (CKeptFolder& parent : t_kept.m_parents)
        parent = CKeptFolder();
}

CFolderHandle OpenSaveFolder(const std::string& rawRoot) {
    std::string root = rawRoot;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return OpenRoot(root, true);
}

void SetFolderWalkOnly(bool walkOnly) {
    g_walkOnly = walkOnly;
}

bool OpenParentFolder(const std::string& rawRoot, const std::string& rawPath, bool create,
                      CFolderHandle& folder, std::string& name, std::string& error) {
    folder.Close();
    std::string path = Slashed(rawPath);
    std::string root = Slashed(rawRoot);
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    // The save folder's text as local paths begin with it (an empty one stands for ".").
    std::string prefix = JoinLocalPath(rawRoot, "");
    if (rawRoot.empty() || path.compare(0, prefix.size(), prefix) != 0)
        return OpenPlainParent(path, create, folder, name, error);

    std::vector<std::string> steps;
    std::string joined;  // the folder's steps, one "/" between them
    bool plain = true;   // no step climbs or stays
    for (std::string_view rest = std::string_view(path).substr(prefix.size()); !rest.empty();) {
        std::size_t slash = rest.find('/');
        std::string_view step = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (!step.empty())
            steps.emplace_back(step);
    }
    if (steps.empty() || path.back() == '/') {
        error = "The path names no file";
        return false;
    }
    name = steps.back();
    steps.pop_back();
    for (const std::string& step : steps) {
        plain = plain && step != "." && step != "..";
        joined += (joined.empty() ? "" : "/") + step;
    }

    if (plain && OpenBeneath(root, joined, folder))
        return true;
    const bool kept = t_kept.m_bKeeping;
    if (WalkBeneath(root, prefix, steps, joined, create, true, folder, error))
        return true;
    if (!kept)
        return false;
    // A kept folder may have been moved or deleted since: once more by the path.
    DropKeptFolders();
    return WalkBeneath(root, prefix, steps, joined, create, false, folder, error);
}
