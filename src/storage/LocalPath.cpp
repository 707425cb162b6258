#include "storage/LocalPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "common/FdWrite.h"
#include "common/StrUtil.h"
#include "platform/RegularFile.h"
#include "storage/FolderWalk.h"
#include "url/UrlUtil.h"

namespace {

std::string SystemPath(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

// A part that is exactly "." or ".." would climb (or stay) where the file system says, not
// where the address meant.
void DefuseDotSegments(std::string& name) {
    // Such a part begins with a dot: only the dots that begin a part are looked at.
    for (std::size_t dot = name.find('.'); dot != std::string::npos;
         dot = name.find('.', dot + 1)) {
        if (dot > 0 && !IsPathSeparator(name[dot - 1]))
            continue;
        std::size_t end = dot + 1;
        if (end < name.size() && name[end] == '.')
            ++end;
        if (end == name.size() || IsPathSeparator(name[end]))
            for (std::size_t i = dot; i < end; ++i)
                name[i] = '_';
    }
}

// The extension of the path before the query ("css" of "/_static/a.css?v=1"): letters and
// digits after the last "." of the last segment, which holds more than it.
std::string_view QueryExtension(std::string_view hostAndPath) {
    constexpr std::size_t kMaxExtension = 16;
    std::size_t query = hostAndPath.find('?');
    if (query == std::string_view::npos)
        return {};
    std::string_view path = hostAndPath.substr(0, query);
    std::size_t segment = path.find_last_of("/\\");
    segment = segment == std::string_view::npos ? 0 : segment + 1;
    std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot <= segment || path.size() - dot - 1 > kMaxExtension)
        return {};
    std::string_view extension = path.substr(dot + 1);
    if (extension.empty())
        return {};
    for (char c : extension)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return {};
    return extension;
}

// "*?'\"<>|" and NUL.
bool IsUnsafeInName(char c) {
    switch (c) {
        case '\0':
        case '*':
        case '?':
        case '\'':
        case '"':
        case '<':
        case '>':
        case '|':
            return true;
        default:
            return false;
    }
}

// Shortcut files are a few hundred bytes; a dropped file of any size is only looked into.
constexpr std::size_t kMaxShortcutBytes = 64 * 1024;

bool ReadSmallFile(const std::string& path, std::string& text) {
    int fd = OpenRegularFile(AT_FDCWD, path, O_RDONLY, 0, nullptr, true);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    text.clear();
    char buffer[4096];
    while (ok && text.size() < kMaxShortcutBytes) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

// First value of one of keys in the first group named section of an INI-style text. The
// Internet shortcut form compares names without regard to case, the desktop entry form exactly.
bool FindIniValue(std::string_view text, std::string_view section,
                  const std::vector<std::string_view>& keys, bool ignoreCase, std::string& value) {
    // A UTF-8 byte order mark in front would hide the "[" of the first group header.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    auto same = [ignoreCase](std::string_view a, std::string_view b) {
        return ignoreCase ? EqualsNoCase(a, b) : a == b;
    };
    bool inSection = false, seenSection = false;
    while (!text.empty()) {
        std::size_t eol = text.find('\n');
        std::string line = TrimWhite(text.substr(0, eol));
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            if (inSection)
                return false;  // only the first group of that name counts
            std::size_t close = line.find(']');
            // Without a "]" the count is huge and takes the rest of the line, but the test of
            // close below then keeps such a line from opening a group.
            std::string name = TrimWhite(std::string_view(line).substr(1, close - 1));
            inSection = close != std::string::npos && !seenSection && same(name, section);
            seenSection = seenSection || inSection;
            continue;
        }
        if (!inSection)
            continue;
        std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = TrimWhite(std::string_view(line).substr(0, eq));
        // The order of keys gives no preference: the first line matching one of them wins. Its
        // value may be empty and the result is still true, so callers test for that themselves.
        for (std::string_view wanted : keys) {
            if (same(key, wanted)) {
                value = TrimWhite(std::string_view(line).substr(eq + 1));
                return true;
            }
        }
    }
    return false;
}

// Desktop entry string values escape \s, \n, \t, \r and \\.
std::string UnescapeDesktopValue(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept. Before an unlisted
        // character the backslash is dropped, which also turns a doubled one into a single one.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        char c = value[++i];
        switch (c) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

bool ResolveSymbolicLink(const std::string& file, std::string& target) {
    // realpath follows the whole chain of links and, given a null buffer, allocates the result,
    // which must be freed here.
    if (char* real = ::realpath(file.c_str(), nullptr)) {
        target = real;
        std::free(real);
        return true;
    }
    // A dangling link still names where it pointed.
    std::string buffer(PATH_MAX, '\0');
    ssize_t n = ::readlink(file.c_str(), buffer.data(), buffer.size());
    if (n <= 0)
        return false;
    buffer.resize(static_cast<std::size_t>(n));
    // A relative link counts from the folder of the link itself: "../c" read from "/a/b/link"
    // gives "/a/b/../c", which is not shortened further.
    if (buffer[0] != '/') {
        std::size_t slash = file.rfind('/');
        if (slash != std::string::npos)
            buffer = file.substr(0, slash + 1) + buffer;
    }
    target = buffer;
    return true;
}

}  // namespace

std::string MakeLocalName(const std::string& hostAndPath, bool fullPaths) {
    std::string name;
    MakeLocalNameInto(name, hostAndPath, fullPaths);
    return name;
}

void MakeLocalNameInto(std::string& name, std::string_view hostAndPath, bool fullPaths) {
    // One pass: the separators made "/", unsafe bytes "_", "%20" a space, a run of "/" one
    // (the file system reads "a//b" as "a/b": an empty part would only make the references
    // computed from the name count folders that are not there; a page's base written as
    // "//default.html" names a server); without fullPaths only what follows the last "/" kept.
    // Written through a pointer into room for the longest result, cut to size after.
    name.resize(hostAndPath.size());
    char* const begin = name.data();
    char* out = begin;
    for (std::size_t i = 0; i < hostAndPath.size(); ++i) {
        char c = hostAndPath[i];
        if (c == '%' && hostAndPath.compare(i, 3, "%20") == 0) {
            *out++ = ' ';
            i += 2;
            continue;
        }
        if (c == '\\')
            c = '/';
        // A NUL byte (from a decoded "%00") would cut the path short for the system.
        else if (IsUnsafeInName(c))
            c = '_';
        if (c == '/') {
            if (!fullPaths) {
                out = begin;
                continue;
            }
            if (out != begin && out[-1] == '/')
                continue;
        }
        *out++ = c;
    }
    name.resize(static_cast<std::size_t>(out - begin));
    const std::string_view extension = QueryExtension(hostAndPath);
    bool folder = false;
    if (fullPaths) {
        folder = name.empty() || name.back() == '/' || name.back() == ':';
        if (folder)
            name += "default.html";
    } else {
        folder = name.empty();
        if (folder)
            name = "default.html";
    }
    // A query that names a folder ("?dir=/x/") gets the folder's page, which is a page.
    if (!extension.empty() && !folder)
        name.append(1, '.').append(extension);
    DefuseDotSegments(name);
}

std::string LocalHostName(const std::string& host, std::uint16_t port, bool secure) {
    if (port == 0 || port == (secure ? 443 : 80))
        return host;
    return host + "+" + std::to_string(port);
}

std::string JoinLocalPath(const std::string& saveFolder, const std::string& localName) {
    // An empty save folder means the current one; this also guarantees a last character for the
    // back() call below.
    std::string folder = saveFolder.empty() ? std::string(".") : SystemPath(saveFolder);
    if (folder.back() != '/')
        folder += '/';
    return folder + localName;
}

// Only the parts before a "/" are made, so "a/b/c.html" creates "a" and "a/b", and a folder meant
// as a whole must end with "/". False covers both folders that were already there and folders that
// could not be made; callers notice the latter when they open the file.
bool CreateFolderPath(const std::string& rawPath) {
    // No drive prefixes here: every prefix is a folder to check (a ":" is an ordinary byte).
    std::string path = SystemPath(rawPath);
    bool created = false;
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/')
            continue;
        std::string prefix = path.substr(0, i);
        struct stat st {};
        // Once one folder has been newly made, nothing can be expected below it, so the remaining
        // levels skip the look-up.
        if (!created && ::stat(prefix.c_str(), &st) == 0)
            continue;
        if (::mkdir(prefix.c_str(), 0777) == 0)
            created = true;
    }
    return created;
}

// Replaces byte for byte after trimming: A/B: "C" becomes A-B; 'C'. Because the trim comes first,
// a "?" at the end leaves a trailing space.
void MakeFileNameFromTitle(std::string& text) {
    text = TrimWhite(text);
    for (char& c : text) {
        switch (c) {
            case '"':
                c = '\'';
                break;
            case '*':
                c = 'x';
                break;
            case '/':
            case '\\':
                c = '-';
                break;
            case ':':
                c = ';';
                break;
            case '<':
                c = '{';
                break;
            case '>':
                c = '}';
                break;
            case '?':
                c = ' ';
                break;
            case '|':
                c = '!';
                break;
            default:
                break;
        }
    }
}

bool CreateInternetShortcut(const std::string& folder, const std::string& name,
                            const std::string& target) {
    if (name.empty() || name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
        return false;
    if (target.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        return false;

    std::string dir = JoinLocalPath(folder, "");
    CreateFolderPath(dir);
    std::string path = dir + name + ".url";

    // Written beside and renamed over the old file: a reader never sees half a shortcut, and an
    // existing file of that name (even a symbolic link) is replaced, not written through.
    static std::atomic<unsigned> counter{0};
    std::string temp =
        dir + StrFormat(".sg-shortcut-%ld-%u.tmp", static_cast<long>(::getpid()), counter++);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // CR LF, as the format is written where it comes from: the copy may be moved there.
    bool ok = WriteAllToFd(fd, "[InternetShortcut]\r\nURL=" + target + "\r\n");
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

// The target is changed only when the result is true.
bool ResolveShortcut(const std::string& rawFile, std::string& target) {
    std::string file = SystemPath(rawFile);
    struct stat st {};
    // lstat looks at the link itself, so a dangling link is still found and resolved.
    if (::lstat(file.c_str(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode))
        return ResolveSymbolicLink(file, target);

    std::string text, value;
    if (!ReadSmallFile(file, text))
        return false;
    std::string type;
    // The desktop entry form is tried first and needs the type "Link"; if it yields no address,
    // the same text is tried as an Internet shortcut.
    if (FindIniValue(text, "Desktop Entry", {"Type"}, false, type) && type == "Link" &&
        FindIniValue(text, "Desktop Entry", {"URL", "URL[$e]"}, false, value)) {
        value = UnescapeDesktopValue(value);
        if (!value.empty()) {
            target = value;
            return true;
        }
    }
    if (FindIniValue(text, "InternetShortcut", {"URL"}, true, value) && !value.empty()) {
        target = value;
        return true;
    }
    return false;
}

namespace {

// Forwarding pages made by earlier runs are recognised by exactly these bytes. Changing them would
// make CreateLocalAlias take those pages for real files and refuse to replace them. The text must
// also fit the 64-byte buffer of IsForwardingPage.
constexpr std::string_view kAliasMark = "<!-- Sitegarner: this name moved -->";

bool IsForwardingPage(int folder, const std::string& name) {
    int fd = OpenRegularFile(folder, name, O_RDONLY);
    if (fd < 0)
        return false;
    char head[64];
    ssize_t n = read(fd, head, kAliasMark.size());
    close(fd);
    return n == static_cast<ssize_t>(kAliasMark.size()) &&
           std::string_view(head, kAliasMark.size()) == kAliasMark;
}

bool IsAliasAt(int folder, const std::string& name) {
    struct stat info;
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return S_ISLNK(info.st_mode) || (S_ISREG(info.st_mode) && IsForwardingPage(folder, name));
}

// The relative path as an attribute value that a browser reads back as that file.
std::string AsAttributeReference(const std::string& relative) {
    // Percent escapes protect what a browser would decode or take for a query or fragment, and
    // entities protect what would end or alter the attribute. One pass suffices and escapes
    // nothing twice: "50%#1" becomes "50%25%231".
    std::string out;
    for (char c : relative) {
        switch (c) {
            case '%':
                out += "%25";
                break;
            case '#':
                out += "%23";
                break;
            case '?':
                out += "%3F";
                break;
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

bool CreateLocalAlias(const std::string& alias, const std::string& target, bool page,
                      const std::string& root) {
    if (alias.empty() || target.empty() || alias == target)
        return false;
    CFolderHandle folder;
    std::string name, error;
    if (!OpenParentFolder(root, alias, true, folder, name, error))
        return false;
    struct stat info;
    if (fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!IsAliasAt(folder.Get(), name) || unlinkat(folder.Get(), name.c_str(), 0) != 0)
            return false;
    }
    std::string relative = target;
    MakeRelativePath(alias, relative);
    bool sameFolder = relative.find_first_of("/\\") == std::string::npos;
    if (!page || sameFolder)
        return symlinkat(relative.c_str(), folder.Get(), name.c_str()) == 0;

    std::string reference = AsAttributeReference(relative);
    std::string text = std::string(kAliasMark) +
                       "\n<html><head><meta http-equiv=\"refresh\" content=\"0; url=" + reference +
                       "\"></head><body><a href=\"" + reference + "\">" + reference +
                       "</a></body></html>\n";
    int fd = openat(folder.Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool written = WriteAllToFd(fd, text);
    written = close(fd) == 0 && written;
    if (!written)
        unlinkat(folder.Get(), name.c_str(), 0);
    return written;
}

bool IsForwardingPageHead(std::string_view head) {
    return head.substr(0, kAliasMark.size()) == kAliasMark;
}

bool IsLocalAlias(const std::string& path, const std::string& root) {
    CFolderHandle folder;
    std::string name, error;
    return OpenParentFolder(root, path, false, folder, name, error) &&
           IsAliasAt(folder.Get(), name);
}

void RemoveLocalAlias(const std::string& path, const std::string& root) {
    CFolderHandle folder;
    std::string name, error;
    if (!OpenParentFolder(root, path, false, folder, name, error))
        return;
    struct stat info;
    if (fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode))
        unlinkat(folder.Get(), name.c_str(), 0);
}
