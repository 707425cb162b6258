// sitegarner-cli on a save folder that fills up or cannot be written: every object that could
// not be saved fails with the system's text and is counted, no page is left cut short, and a
// copy saved earlier is never replaced by a part of its new version.
//
// The program runs in a child process whose save folder is a small tmpfs of its own (in a
// mount namespace of its own, so nothing of it reaches this machine), or, where no file system
// may be mounted, under a file size limit (setrlimit) that makes large files fail the same way.
#include <gtest/gtest.h>

#include <sodium.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <sstream>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/FileTime.h"
#include "common/Format.h"
#include "engine/filters/CFilter.h"
#include "platform/SettingsStore.h"
#include "settings/Settings.h"
#include "support/FixtureServer.h"
#include "support/HostFolder.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// How the child makes the save folder hard to write.
enum class Confinement {
    SmallTmpfs,     // a tmpfs of kTmpfsBytes mounted on the save folder
    FileSizeLimit,  // no file may grow beyond kFileSizeLimit
};

constexpr const char* kTmpfsSize = "size=320k";
constexpr rlim_t kFileSizeLimit = 60 * 1024;
// What the child reports when it could not set up its confinement.
constexpr int kNoNamespace = 90, kNoMount = 91, kNoRemount = 92;

// One program run in the child: the terminal program with these arguments, or (m_strProgram
// set) another program, such as a shell that lists what the save folder holds.
struct CStep {
    std::vector<std::string> m_args;
    bool m_bReadOnly = false;  // the save folder is made read-only first (tmpfs only)
    std::string m_strProgram;
};

struct CStepResult {
    int m_nExit = -1;
    std::string m_strOut, m_strErr;
};

struct CConfinedRuns {
    int m_nSetup = 0;  // 0, or why the confinement could not be had
    std::vector<CStepResult> m_steps;
};

// Runs the program once per step in one child, all steps seeing the same confined save
// folder. Bounded: the whole child is killed after a minute.
CConfinedRuns RunConfined(const CTempDir& dir, const std::string& saveFolder,
                          Confinement confinement, const std::vector<CStep>& steps) {
    // Everything the child needs is made before it starts: after fork it may only make calls
    // that are safe in a copy of a process with threads.
    std::vector<std::string> env = {"HOME=" + dir.Path(), "XDG_CONFIG_HOME=" + dir / "config",
                                    "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> programs;
    std::vector<std::vector<std::string>> argStore;
    std::vector<std::vector<char*>> argvs;
    for (const CStep& step : steps) {
        programs.push_back(step.m_strProgram.empty() ? SITEGARNER_CLI : step.m_strProgram);
        argStore.push_back(step.m_args);
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        std::vector<char*> argv = {programs[i].data()};
        for (std::string& a : argStore[i])
            argv.push_back(a.data());
        argv.push_back(nullptr);
        argvs.push_back(argv);
    }
    const std::string uidMap = "0 " + std::to_string(getuid()) + " 1";
    const std::string gidMap = "0 " + std::to_string(getgid()) + " 1";
    const char* save = saveFolder.c_str();

    std::vector<std::array<int, 4>> pipes(steps.size());  // out read, out write, err r, err w
    for (auto& p : pipes) {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            return {};
        p = {out[0], out[1], err[0], err[1]};
    }
    int status[2];
    if (pipe2(status, O_CLOEXEC) != 0)
        return {};

    pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        if (confinement == Confinement::SmallTmpfs) {
            if (unshare(CLONE_NEWNS) != 0) {
                // Without the right to mount here, a user namespace may still give it.
                if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                    _exit(kNoNamespace);
                auto writeFile = [](const char* path, const std::string& text) {
                    int fd = open(path, O_WRONLY);
                    bool ok = fd >= 0 && write(fd, text.data(), text.size()) ==
                                             static_cast<ssize_t>(text.size());
                    if (fd >= 0)
                        close(fd);
                    return ok;
                };
                if (!writeFile("/proc/self/uid_map", uidMap) ||
                    !writeFile("/proc/self/setgroups", "deny") ||
                    !writeFile("/proc/self/gid_map", gidMap))
                    _exit(kNoNamespace);
            }
            // Nothing mounted here may show outside this child.
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", save, "tmpfs", 0, kTmpfsSize) != 0)
                _exit(kNoMount);
        }
        for (std::size_t i = 0; i < argvs.size(); ++i) {
            if (steps[i].m_bReadOnly &&
                mount("tmpfs", save, "tmpfs", MS_REMOUNT | MS_RDONLY, kTmpfsSize) != 0)
                _exit(kNoRemount);
            pid_t run = fork();
            if (run == 0) {
                dup2(pipes[i][1], 1);
                dup2(pipes[i][3], 2);
                if (confinement == Confinement::FileSizeLimit) {
                    // Ignored, a write past the limit fails with EFBIG instead of a signal.
                    signal(SIGXFSZ, SIG_IGN);
                    rlimit limit{kFileSizeLimit, kFileSizeLimit};
                    setrlimit(RLIMIT_FSIZE, &limit);
                }
                execve(programs[i].c_str(), argvs[i].data(), envp.data());
                _exit(127);
            }
            close(pipes[i][1]);
            close(pipes[i][3]);
            int code = -1;
            if (run > 0 && waitpid(run, &code, 0) == run)
                code = WIFEXITED(code) ? WEXITSTATUS(code) : -1;
            if (write(status[1], &code, sizeof code) != sizeof code)
                _exit(1);
        }
        _exit(0);
    }
    close(status[1]);
    for (auto& p : pipes) {
        close(p[1]);
        close(p[3]);
    }
    CConfinedRuns runs;
    runs.m_steps.resize(steps.size());
    if (child < 0)
        return runs;

    std::vector<pollfd> fds;
    std::map<int, std::string*> sinks;
    for (std::size_t i = 0; i < pipes.size(); ++i) {
        fds.push_back({pipes[i][0], POLLIN, 0});
        fds.push_back({pipes[i][2], POLLIN, 0});
        sinks[pipes[i][0]] = &runs.m_steps[i].m_strOut;
        sinks[pipes[i][2]] = &runs.m_steps[i].m_strErr;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::size_t open = fds.size();
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (poll(fds.data(), fds.size(), 100) <= 0)
            continue;
        for (pollfd& f : fds) {
            if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP)))
                continue;
            char buf[4096];
            ssize_t got = read(f.fd, buf, sizeof buf);
            if (got <= 0) {
                close(f.fd);
                f.fd = -1;
                --open;
            } else {
                sinks[f.fd]->append(buf, static_cast<std::size_t>(got));
            }
        }
    }
    if (open > 0)
        kill(-child, SIGKILL);
    for (pollfd& f : fds)
        if (f.fd >= 0)
            close(f.fd);
    int childStatus = 0;
    waitpid(child, &childStatus, 0);
    runs.m_nSetup = WIFEXITED(childStatus) ? WEXITSTATUS(childStatus) : -1;
    for (CStepResult& step : runs.m_steps)
        if (read(status[0], &step.m_nExit, sizeof step.m_nExit) != sizeof step.m_nExit)
            break;
    close(status[0]);
    return runs;
}

// The store the program will read, with its save folder given.
void WriteSettings(const CTempDir& dir, const std::string& saveFolder) {
    store::SetFolder(dir / "config");
    CrawlSettings settings = DefaultSettings();
    settings.m_strSaveDirectory = saveFolder;
    settings.m_nThreads = 1;
    CNoFilter root;
    CStoredFilterTree filters(root);
    filters.FromStoredText(std::string());
    SaveSettings(settings, filters);
    store::SetFolder("");
}

std::string Bytes(std::size_t count, unsigned seed) {
    std::string bytes(count, '\0');
    std::uint32_t x = seed * 2654435761u + 7;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return bytes;
}

FileTime DaysAgo(int days) {
    auto now = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    return FileTimeFromUnix(now - days * 86400LL);
}

CFixtureReply Object(const std::string& type, const std::string& body, FileTime date) {
    CFixtureReply reply(200, body);
    reply.m_strContentType = type;
    reply.Header("Last-Modified", FormatHttpDate(date));
    return reply;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// "..., N failed, ..." of the summary line.
int FailedInSummary(const std::string& out) {
    std::size_t at = out.find(" failed, ");
    if (at == std::string::npos)
        return -1;
    std::size_t start = out.rfind(' ', at - 1);
    return std::atoi(out.substr(start + 1, at - start - 1).c_str());
}

// A run of the terminal program on url.
CStep Cli(const std::string& url, bool readOnly = false) {
    CStep step;
    step.m_args = {url};
    step.m_bReadOnly = readOnly;
    return step;
}

// A step that lists every file below the folder: "<mtime> <size> <sha256> <path>" a line.
CStep ListFiles(const std::string& folder) {
    CStep step;
    step.m_strProgram = "/bin/sh";
    step.m_args = {"-c", "cd '" + folder +
                             "' && find . -type f | sort | while read -r f; do "
                             "echo \"$(stat -c '%Y %s' \"$f\") $(sha256sum < \"$f\" | "
                             "cut -d' ' -f1) $f\"; done"};
    return step;
}

struct CListedFile {
    long long m_nTime = 0;
    std::size_t m_nSize = 0;
    std::string m_strSha256;
};

// By path relative to the folder listed ("127.0.0.1+8080/x.bin").
std::map<std::string, CListedFile> ParseListing(const std::string& text) {
    std::map<std::string, CListedFile> files;
    std::istringstream in(text);
    CListedFile file;
    std::string path;
    while (in >> file.m_nTime >> file.m_nSize >> file.m_strSha256 >> path)
        files[path.substr(path.rfind("./", 0) == 0 ? 2 : 0)] = file;
    return files;
}

std::string Sha256(const std::string& bytes) {
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : out)
        text += std::string{hex[b >> 4], hex[b & 15]};
    return text;
}

long long UnixSeconds(FileTime ft) {
    std::int64_t seconds;
    std::uint32_t ns;
    UnixFromFileTime(ft, seconds, ns);
    return seconds;
}

class FileSystemFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Save());
        WriteSettings(m_dir, Save());
    }
    std::string Save() const { return m_dir / "saved"; }
    // The server's folder, relative to the save folder.
    std::string Host() const { return HostFolderOf(m_server.Url("")); }

    // Runs the steps on a small tmpfs, else under the file size limit; says which it was.
    CConfinedRuns Run(const std::vector<CStep>& steps, Confinement& used) {
        used = Confinement::SmallTmpfs;
        CConfinedRuns runs = RunConfined(m_dir, Save(), used, steps);
        if (runs.m_nSetup == kNoNamespace || runs.m_nSetup == kNoMount) {
            used = Confinement::FileSizeLimit;
            runs = RunConfined(m_dir, Save(), used, steps);
        }
        return runs;
    }

    CTempDir m_dir;
    CFixtureServer m_server;
};

TEST_F(FileSystemFaultTest, AFullDiskFailsWhatItCannotHoldAndSaysWhy) {
    const FileTime date = DaysAgo(3);
    std::string page = "<html><body>";
    std::map<std::string, std::string> bodies;
    for (int i = 0; i < 5; ++i) {
        std::string name = "b" + std::to_string(i) + ".bin";
        page += "<img src=\"" + name + "\">";
        bodies[name] = Bytes(100 * 1024, 10 + static_cast<unsigned>(i));
        m_server.SetReply("/" + name, Object("application/octet-stream", bodies[name], date));
    }
    page += "<a href=\"long.html\">l</a></body></html>";
    bodies["long.html"] = "<html>" + std::string(100 * 1024, 'l') + "</html>";
    m_server.SetReply("/long.html", Object("text/html", bodies["long.html"], date));
    m_server.SetReply("/", CFixtureReply(200, page));

    Confinement used;
    CConfinedRuns runs = Run({Cli(m_server.Url("/")), ListFiles(Save())}, used);
    ASSERT_EQ(runs.m_nSetup, 0);
    SCOPED_TRACE(used == Confinement::SmallTmpfs ? "small tmpfs" : "file size limit");
    const std::string& out = runs.m_steps[0].m_strOut;
    const std::string& err = runs.m_steps[0].m_strErr;
    const std::string why =
        used == Confinement::SmallTmpfs ? std::strerror(ENOSPC) : std::strerror(EFBIG);
    // The errors go to the error stream, each naming the local file the disk refused.
    const std::size_t refused = Count(err, "Failed to write output file for /");
    EXPECT_GE(refused, 1u) << err;
    EXPECT_EQ(Count(err, " (" + why + "). The local file is " + Save() + "/" + Host() + "/"),
              refused)
        << err;
    EXPECT_EQ(FailedInSummary(out), static_cast<int>(refused)) << out;
    EXPECT_EQ(runs.m_steps[0].m_nExit, 4) << "completed with failed links, not 0";

    std::map<std::string, CListedFile> files = ParseListing(runs.m_steps[1].m_strOut);
    EXPECT_TRUE(files.count(Host() + "/default.html")) << runs.m_steps[1].m_strOut;
    std::size_t whole = 0;
    for (const auto& [name, body] : bodies) {
        auto it = files.find(Host() + "/" + name);
        if (it == files.end())
            continue;
        if (it->second.m_strSha256 == Sha256(body)) {
            ++whole;
            continue;
        }
        // Only a binary's part stays, with the server's date, for a later crawl to complete.
        EXPECT_NE(name, "long.html") << "a page cut short";
        EXPECT_LT(it->second.m_nSize, body.size()) << name;
        EXPECT_EQ(it->second.m_nTime, UnixSeconds(date)) << name;
    }
    EXPECT_EQ(whole + refused, bodies.size()) << runs.m_steps[1].m_strOut;
    for (const auto& [name, file] : files)
        EXPECT_EQ(name.find("/.sg"), std::string::npos) << "a new version left: " << name;
}

TEST_F(FileSystemFaultTest, ARefreshOnAFullDiskKeepsTheGoodCopies) {
    const FileTime oldDate = DaysAgo(20), newDate = DaysAgo(2);
    std::string page = "<html><body>";
    std::vector<std::string> names, oldBodies, newBodies;
    for (unsigned i = 0; i < 3; ++i) {
        names.push_back("o" + std::to_string(i) + ".bin");
        page += "<img src=\"" + names.back() + "\">";
        oldBodies.push_back(Bytes(50 * 1024, 20 + i));
        newBodies.push_back(Bytes(100 * 1024, 30 + i));
        m_server.SetReplies("/" + names.back(),
                            {Object("application/octet-stream", oldBodies.back(), oldDate),
                             Object("application/octet-stream", newBodies.back(), newDate)});
    }
    page += "</body></html>";
    m_server.SetReply("/", CFixtureReply(200, page));

    Confinement used;
    CConfinedRuns runs =
        Run({Cli(m_server.Url("/")), Cli(m_server.Url("/")), ListFiles(Save())}, used);
    ASSERT_EQ(runs.m_nSetup, 0);
    SCOPED_TRACE(used == Confinement::SmallTmpfs ? "small tmpfs" : "file size limit");
    const std::string& first = runs.m_steps[0].m_strOut;
    const std::string& second = runs.m_steps[1].m_strOut;
    EXPECT_EQ(FailedInSummary(first), 0) << first;
    const std::size_t refused =
        Count(runs.m_steps[1].m_strErr, "Failed to write output file for /");
    EXPECT_GE(refused, 1u) << runs.m_steps[1].m_strErr;
    EXPECT_EQ(FailedInSummary(second), static_cast<int>(refused)) << second;
    EXPECT_EQ(runs.m_steps[0].m_nExit, 0) << first;
    EXPECT_EQ(runs.m_steps[1].m_nExit, 4) << "completed with failed links, not 0";

    // Every copy is whole, of the old version with its date or of the new one with its own.
    std::map<std::string, CListedFile> files = ParseListing(runs.m_steps[2].m_strOut);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        auto it = files.find(Host() + "/" + names[i]);
        ASSERT_NE(it, files.end()) << runs.m_steps[2].m_strOut;
        if (it->second.m_strSha256 == Sha256(oldBodies[i])) {
            ++kept;
            EXPECT_EQ(it->second.m_nTime, UnixSeconds(oldDate));
        } else {
            EXPECT_EQ(it->second.m_strSha256, Sha256(newBodies[i]));
            EXPECT_EQ(it->second.m_nTime, UnixSeconds(newDate));
        }
    }
    EXPECT_EQ(kept, refused) << second;
    for (const auto& [name, file] : files)
        EXPECT_EQ(name.find("/.sg"), std::string::npos) << "a new version left: " << name;
}

TEST_F(FileSystemFaultTest, AReadOnlySaveFolderFailsTheObjectAndKeepsTheCopy) {
    const FileTime oldDate = DaysAgo(20), newDate = DaysAgo(2);
    const std::string oldPage = "<html>the old page</html>";
    m_server.SetReplies("/", {Object("text/html", oldPage, oldDate),
                              Object("text/html", "<html>the new page</html>", newDate)});

    Confinement used = Confinement::SmallTmpfs;
    CConfinedRuns runs =
        RunConfined(m_dir, Save(), used,
                    {Cli(m_server.Url("/")), Cli(m_server.Url("/"), true), ListFiles(Save())});
    std::string why = std::strerror(EROFS);
    if (runs.m_nSetup == kNoNamespace || runs.m_nSetup == kNoMount) {
        // Without a mount of its own, only a user other than root is kept out by the modes.
        if (getuid() == 0)
            GTEST_SKIP() << "no mount namespace, and root writes through any mode";
        used = Confinement::FileSizeLimit;
        CConfinedRuns populate = RunConfined(m_dir, Save(), used, {Cli(m_server.Url("/"))});
        const auto writable =
            fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        for (const auto& entry : fs::recursive_directory_iterator(Save()))
            fs::permissions(entry.path(), writable, fs::perm_options::remove);
        fs::permissions(Save(), writable, fs::perm_options::remove);
        CConfinedRuns refresh =
            RunConfined(m_dir, Save(), used, {Cli(m_server.Url("/")), ListFiles(Save())});
        fs::permissions(Save(), fs::perms::owner_all, fs::perm_options::add);
        for (const auto& entry : fs::recursive_directory_iterator(Save()))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
        runs.m_nSetup = populate.m_nSetup | refresh.m_nSetup;
        runs.m_steps = {populate.m_steps[0], refresh.m_steps[0], refresh.m_steps[1]};
        why = std::strerror(EACCES);
    }
    ASSERT_EQ(runs.m_nSetup, 0);
    const std::string& first = runs.m_steps[0].m_strOut;
    const std::string& second = runs.m_steps[1].m_strOut;
    EXPECT_EQ(FailedInSummary(first), 0) << first;
    EXPECT_NE(runs.m_steps[1].m_strErr.find("Failed to open output file for / (" + why + ")."),
              std::string::npos)
        << runs.m_steps[1].m_strErr;
    EXPECT_EQ(FailedInSummary(second), 1) << "the root could not be saved: " << second;
    EXPECT_EQ(runs.m_steps[1].m_nExit, 4) << "completed with failed links, not 0";
    std::map<std::string, CListedFile> files = ParseListing(runs.m_steps[2].m_strOut);
    auto it = files.find(Host() + "/default.html");
    ASSERT_NE(it, files.end()) << runs.m_steps[2].m_strOut;
    EXPECT_EQ(it->second.m_strSha256, Sha256(oldPage));
    EXPECT_EQ(it->second.m_nTime, UnixSeconds(oldDate));
}

}  // namespace
