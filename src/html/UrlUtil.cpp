// Placeholder bodies, replaced by the real utilities.
#include "html/UrlUtil.h"

// Works by position from the "://". For "host:8080/a" the prefix goes in front, scheme is 4 and
// hostStart 7; the slash at 16 splits off "/a", and the colon then splits "host:8080" into the
// server "host" and port 8080.
bool CrackUrl(std::string& url, std::string& server, std::string& object, std::uint16_t* port) {
    std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) {
        url = "http://" + url;
        scheme = 4;
    }
    std::size_t hostStart = scheme + 3;
    std::size_t slash = url.find('/', hostStart);
    // Without a slash all the rest is the server, and the object becomes "/".
    server = url.substr(hostStart, slash == std::string::npos ? std::string::npos : slash - hostStart);
    object = slash == std::string::npos ? "/" : url.substr(slash);
    std::uint16_t p = url.compare(0, 5, "https") == 0 ? 443 : 80;
    std::size_t colon = server.find(':');
    if (colon != std::string::npos) {
        p = static_cast<std::uint16_t>(std::stoi(server.substr(colon + 1)));
        server.resize(colon);
    }
    if (port) *port = p;
    return url.compare(0, 7, "http://") == 0 || url.compare(0, 8, "https://") == 0;
}
bool IsSecureUrl(std::string_view url) { return url.substr(0, 8) == "https://"; }
bool IsSameUrl(const std::string& a, const std::string& b) { return a == b; }
bool CombineUrl(const std::string&, const std::string& link, std::string& result) {
    result = link;
    return true;
}
void MakeRelativePath(const std::string&, std::string&) {}
bool GetAttributeValue(const std::string&, const std::string&, std::string&, std::size_t*,
                       std::size_t*) {
    return false;
}
void ReplaceAll(std::string& text, const std::string& find, const std::string& replacement) {
    // An empty find matches at 0 in any text, so the loop below would not end.
    if (find.empty()) return;
    // Restarting at 0 lets a replacement form a new match: "//" to "/" turns "a///b" into "a//b"
    // and then "a/b".
    for (std::size_t pos; (pos = text.find(find)) != std::string::npos;)
        text.replace(pos, find.size(), replacement);
}
void DecodeEntities(std::string&) {}
