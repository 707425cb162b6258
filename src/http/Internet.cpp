// Placeholder bodies, replaced by the libcurl layer.
#include "http/Internet.h"

struct CCurlState {};
// Complete before the defaulted destructor below, so a member owning an Impl could be destroyed
// there.
struct CHttpFile::Impl {};

CInternetException::CInternetException(unsigned long error, std::string text)
    : m_dwError(error), m_strText(std::move(text)) {}

CInternetSession::CInternetSession(std::string agent, unsigned long context, bool offline)
    : m_strAgent(std::move(agent)), m_nContext(context), m_bOffline(offline) {}
CInternetSession::~CInternetSession() = default;
void CInternetSession::SetConnectRetries(int retries) { m_nConnectRetries = retries; }
void CInternetSession::SetTimeouts(const CInternetTimeouts& timeouts) { m_timeouts = timeouts; }
std::unique_ptr<CHttpConnection> CInternetSession::GetHttpConnection(const std::string& host,
                                                                     std::uint16_t port,
                                                                     bool secure) {
    // The connection takes this session by reference and passes it on to the files it opens.
    return std::make_unique<CHttpConnection>(*this, host, port, secure);
}
void CInternetSession::Close() {}

CHttpConnection::CHttpConnection(CInternetSession& session, std::string host, std::uint16_t port,
                                 bool secure)
    : m_session(session), m_strHost(std::move(host)), m_nPort(port), m_bSecure(secure) {}
CHttpConnection::~CHttpConnection() = default;
std::unique_ptr<CHttpFile> CHttpConnection::OpenRequest(const std::string& verb,
                                                        const std::string& object,
                                                        const std::string& referer,
                                                        unsigned long, std::uint32_t flags) {
    // The constructor takes object before verb, the other way round from OpenRequest. Both are
    // strings, so a swapped pair would still compile.
    return std::make_unique<CHttpFile>(m_session, object, verb, referer, flags);
}
void CHttpConnection::Close() {}

CHttpFile::CHttpFile(CInternetSession&, std::string, std::string, std::string, std::uint32_t) {}
CHttpFile::~CHttpFile() = default;
bool CHttpFile::AddRequestHeaders(const std::string&) { return true; }
void CHttpFile::SetProxyHeader(const std::string&) {}
bool CHttpFile::SendRequest() {
    // CLink::SendRequest does not catch this. It unwinds to CLink::Download, which logs the text,
    // keeps it as the link's info and marks the link Failed unless it was Requeued.
    throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR, "not built yet");
}
// 0 is not 200, the one code CLink::SendRequest goes on with.
unsigned CHttpFile::QueryStatusCode() const { return 0; }
std::string CHttpFile::QueryRawHeaders() const { return {}; }
bool CHttpFile::QueryInfo(const std::string&, std::string&) const { return false; }
// On false the argument is left as it was, so the caller sets its own default first, as
// CLink::SendRequest does with length.
bool CHttpFile::QueryContentLength(std::uint64_t&) const { return false; }
bool CHttpFile::QueryLastModified(FileTime&) const { return false; }
std::uint64_t CHttpFile::QueryDataAvailable() { return 0; }
std::uint64_t CHttpFile::GetLength() const { return 0; }
// Zero bytes mean the end of the body to CLink::ReadBinary, which reads until it gets them.
std::size_t CHttpFile::Read(char*, std::size_t) { return 0; }
bool CHttpFile::ReadString(std::string&) { return false; }
void CHttpFile::Seek(std::uint64_t) {}
void CHttpFile::Close() {}
