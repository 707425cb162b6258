#include "storage/FolderWalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
        parent = "/";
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

}  // namespace

CFolderHandle::~CFolderHandle() {
    Close();
}

CFolderHandle& CFolderHandle::operator=(CFolderHandle&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = other.Release();
    }
    return *this;
}

int CFolderHandle::Release() {
    return std::exchange(m_fd, -1);
}

void CFolderHandle::Close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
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

    // The save folder is made once, not checked step by step for every file.
    int fd = ::open(root.empty() ? "." : root.c_str(), kFolderFlags);
    if (fd < 0 && errno == ENOENT && create) {
        CreateFolderPath(prefix);
        fd = ::open(root.empty() ? "." : root.c_str(), kFolderFlags);
    }
    if (fd < 0) {
        error = SystemText(errno);
        return false;
    }
    CFolderHandle current(fd);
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
    folder = std::move(current);
    return true;
}
