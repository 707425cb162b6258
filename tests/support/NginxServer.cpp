/*
 * Runs a real nginx as a child process for a test: the constructor picks a free loopback port,
 * writes a configuration into a temporary folder, spawns the binary and polls the port until a
 * connection succeeds. m_pid carries the state between the methods: it is set once the server
 * answers, and Stop reaps the child and puts it back to -1. A port lost to another process is
 * retried with a new one; after any other failed start the object stays not running, and ErrorText
 * holds whatever nginx printed.
 */
#include "support/NginxServer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TempDir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Both budgets are upper limits of polling loops, so a server that starts or stops quickly costs
// only a few short sleeps.
constexpr auto kStartBudget = std::chrono::seconds(10);
constexpr auto kStopBudget = std::chrono::seconds(5);
constexpr int kPortAttempts = 5;

// Searches PATH first and then the system folders, which an ordinary user's PATH may lack. Gives
// an empty string when no executable nginx turns up.
std::string FindNginx() {
    std::string dirs = "/usr/sbin:/usr/local/sbin:/sbin";
    if (const char* path = std::getenv("PATH"))
        dirs = std::string(path) + ":" + dirs;
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/nginx";
        // An empty entry, as in "a::b", is skipped; otherwise it would test "/nginx" in the root
        // folder.
        if (end > start && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

// A port nobody listens on right now (nginx may still lose it to another process: the caller
// retries).
std::uint16_t FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    std::uint16_t port = 0;
    // sin_port is still 0 here, so bind lets the kernel choose a free port and getsockname reads
    // back which one it was. A failure of either leaves port at 0, which the constructor does not
    // try to start on.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// Tests readiness with a bare TCP connect that is closed without sending anything, so it works the
// same with and without TLS.
bool Accepts(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// nginx workers run as nobody when started by root: they must be able to reach the files.
void OpenToWorkers(const std::string& root) {
    std::error_code ec;
    fs::path top = fs::weakly_canonical(root, ec);
    if (ec)
        return;
    fs::permissions(top, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add,
                    ec);
    // increment sets ec anew before the condition tests it, so a file whose permissions cannot be
    // changed does not end the walk.
    for (auto it = fs::recursive_directory_iterator(top, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        bool dir = it->is_directory(ec);
        fs::permissions(
            it->path(),
            dir ? fs::perms::others_read | fs::perms::others_exec : fs::perms::others_read,
            fs::perm_options::add, ec);
    }
    // Climbs from the served folder's parent up to the temporary folder, which itself is left
    // alone: with /tmp and /tmp/a/b/site, the folders /tmp/a/b and /tmp/a become passable.
    fs::path temp = fs::weakly_canonical(fs::temp_directory_path(ec), ec);
    for (fs::path p = top.parent_path(); !temp.empty() && p != temp && p.has_relative_path();
         p = p.parent_path()) {
        // Paths are compared by whole components, so /tmpx/a does not count as lying below /tmp.
        auto [a, b] = std::mismatch(temp.begin(), temp.end(), p.begin(), p.end());
        if (a != temp.end())
            break;  // not below the temporary folder: leave it alone
        fs::permissions(p, fs::perms::others_exec, fs::perm_options::add, ec);
    }
}

}  // namespace

bool CNginxServer::Available() {
    return !FindNginx().empty();
}

CNginxServer::CNginxServer(const std::string& root, const CNginxOptions& options)
    : m_pDir(std::make_unique<CTempDir>()) {
    m_bSecure = !options.m_strCertificate.empty() && !options.m_strKey.empty();
    if (!Available())
        return;
    // Only a master started by root switches its workers to another user; otherwise they run as
    // the user who made the files.
    if (::geteuid() == 0) {
        OpenToWorkers(root);
        std::error_code ec;
        // The temporary folders for request bodies lie in here, and workers under another user
        // have to pass through it to reach them.
        fs::permissions(m_pDir->Path(), fs::perms::others_exec | fs::perms::group_exec,
                        fs::perm_options::add, ec);
    }
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        std::uint16_t port = FreePort();
        if (port && StartOnce(root, options, port))
            return;
        // Only a port taken meanwhile is worth another try.
        if (ErrorText().find("in use") == std::string::npos)
            return;
    }
}

CNginxServer::~CNginxServer() {
    Stop();
}

bool CNginxServer::StartOnce(const std::string& root, const CNginxOptions& options,
                             std::uint16_t port) {
    const std::string dir = m_pDir->Path();
    std::string conf;
    // Without a daemon the master stays the very process that posix_spawn reports, so waitpid and
    // kill can work on that id.
    conf += "daemon off;\nworker_processes 1;\n";
    if (::geteuid() == 0)
        conf += "user nobody nogroup;\n";
    conf += "pid " + dir + "/nginx.pid;\nerror_log stderr notice;\n";
    conf += "events { worker_connections 256; }\n";
    conf += "http {\n";
    if (fs::exists("/etc/nginx/mime.types"))
        conf += "  include /etc/nginx/mime.types;\n";
    conf += "  default_type application/octet-stream;\n";
    conf +=
        "  log_format sg '$request_method $request_uri $status range=[$http_range] "
        "if_range=[$http_if_range] sent=$body_bytes_sent conn=$connection "
        "inm=[$http_if_none_match] ims=[$http_if_modified_since]';\n";
    conf += "  access_log " + dir + "/access.log sg;\n";
    // Keeps nginx away from its built-in locations for these folders, which an ordinary user may
    // not be able to write to.
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        conf += std::string("  ") + kind + "_temp_path " + dir + "/" + kind + "_temp;\n";
    conf += "  server {\n";
    conf += "    listen 127.0.0.1:" + std::to_string(port) + (m_bSecure ? " ssl" : "") +
            (m_bSecure && options.m_bHttp2 ? " http2" : "") + ";\n";
    conf += "    server_name localhost;\n";
    conf += "    root " + root + ";\n";
    if (m_bSecure) {
        conf += "    ssl_certificate " + options.m_strCertificate + ";\n";
        conf += "    ssl_certificate_key " + options.m_strKey + ";\n";
    }
    // The option texts go in verbatim, so they have to bring their own semicolons and balanced
    // braces.
    conf += "    location / {\n" + options.m_strLocation + "\n    }\n";
    conf += options.m_strServer + "\n";
    conf += "  }\n}\n";
    WriteFileBytes(dir + "/nginx.conf", conf);
    // The file has to exist before the spawn, because standard output and error are opened on it
    // without O_CREAT.
    WriteFileBytes(dir + "/stderr.log", "");

    std::string binary = FindNginx();
    // argv only points into these strings, so they have to live until posix_spawn has returned.
    std::string prefix = dir + "/", confPath = dir + "/nginx.conf", errPath = dir + "/stderr.log";
    // Without -e stderr nginx opens the system's log before it reads the configuration.
    const char* argv[] = {binary.c_str(),   "-p", prefix.c_str(), "-c",
                          confPath.c_str(), "-e", "stderr",       nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, errPath.c_str(), O_WRONLY | O_APPEND, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_APPEND, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, so a master that has to be killed takes its worker along.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    int rc =
        posix_spawn(&pid, binary.c_str(), &actions, &attr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return false;

    // Each round looks for an early exit before it tries the port, so a rejected configuration
    // fails at once instead of using up the budget. That waitpid has already reaped the child,
    // hence m_pid is left at -1.
    auto until = std::chrono::steady_clock::now() + kStartBudget;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return false;  // it ended: see ErrorText
        if (Accepts(port)) {
            m_pid = pid;
            m_nPort = port;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Stop works on m_pid, so a process that neither ended nor answered is handed over this way to
    // be ended and reaped. m_nPort stays unset.
    m_pid = pid;
    Stop();
    return false;
}

// Calling it again, or after a failed start, does nothing because m_pid is then not positive.
void CNginxServer::Stop() {
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGQUIT);
    auto until = std::chrono::steady_clock::now() + kStopBudget;
    int status = 0;
    bool ended = false;
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The child has not been reaped yet, so its id cannot have passed to another process. The
    // blocking waitpid after the kill collects it and leaves no zombie.
    if (!ended) {
        ::kill(-m_pid, SIGKILL);  // the group we gave it: master and worker
        ::waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
}

std::string CNginxServer::Url(const std::string& path) const {
    return std::string(m_bSecure ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_nPort) +
           path;
}

std::string CNginxServer::AccessLog() const {
    return ReadFileBytes(m_pDir->Path() + "/access.log");
}

// Looks up to 300 more times, 10 ms apart. The log comes back even if the text never appeared, so
// a caller still has to check for it.
std::string CNginxServer::AccessLogWith(const std::string& text) const {
    std::string log = AccessLog();
    for (int i = 0; i < 300 && log.find(text) == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = AccessLog();
    }
    return log;
}

std::string CNginxServer::ErrorText() const {
    return ReadFileBytes(m_pDir->Path() + "/stderr.log");
}
