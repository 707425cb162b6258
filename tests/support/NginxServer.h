#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <sys/types.h>

class CTempDir;

struct CNginxOptions {
    // Directives inside "location / { ... }", for example "max_ranges 0;" or "return 301 /x;".
    std::string m_strLocation;
    // Further directives of the server block, for example another location.
    std::string m_strServer;
    // With both set the server speaks TLS with this certificate and key (PEM files).
    std::string m_strCertificate;
    std::string m_strKey;
    // With TLS, offer HTTP/2 too.
    bool m_bHttp2 = false;
};

// A private nginx serving a folder on an ephemeral port of 127.0.0.1, from a configuration in
// a temporary folder of its own. The constructor returns once it accepts connections (or
// gives up, bounded: check IsRunning); the destructor stops it by its process id (QUIT, then
// KILL if it lingers), bounded. When the process runs as root the workers run as nobody, so
// the served folder and its files are made readable to others, and the folders above it
// below the system's temporary folder passable.
// Thread rules: none shared; one test owns it.
class CNginxServer {
public:
    explicit CNginxServer(const std::string& root, const CNginxOptions& options = {});
    ~CNginxServer();
    CNginxServer(const CNginxServer&) = delete;
    CNginxServer& operator=(const CNginxServer&) = delete;

    // An nginx binary can be run on this machine.
    static bool Available();

    bool IsRunning() const { return m_pid > 0; }
    std::uint16_t Port() const { return m_nPort; }
    bool IsSecure() const { return m_bSecure; }
    // "http://127.0.0.1:port" (or https) followed by path.
    std::string Url(const std::string& path) const;
    // One line per request served so far: method, target, status, Range and If-Range sent,
    // body bytes, connection, If-None-Match and If-Modified-Since sent.
    std::string AccessLog() const;
    // The access log once it holds text, or after 3 s: nginx writes a request's line only when
    // it is done with the request, which may be after the client has read the whole answer.
    std::string AccessLogWith(const std::string& text) const;
    // What nginx wrote to its standard error (start-up problems).
    std::string ErrorText() const;

private:
    bool StartOnce(const std::string& root, const CNginxOptions& options, std::uint16_t port);
    void Stop();

    std::unique_ptr<CTempDir> m_pDir;
    pid_t m_pid = -1;
    std::uint16_t m_nPort = 0;
    bool m_bSecure = false;
};
