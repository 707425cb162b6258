#pragma once

#include <string>
#include <string_view>

class CLink;

// A link's robots key (GetRobotsKeyInto), read by a caller along with its other fields.
struct CRobotsKey {
    bool m_bRead = false;
    std::string m_strOrigin, m_strPath;
};

// How a saved page or style sheet refers to the objects it names: the local copy when there is
// one to lead to, else the address online, so that the copy works offline as far as it was
// saved and reaches the site for the rest. The scan decides what it can (filters, robots rules
// already read); the finishing step of the crawl (CPageFixup) decides the rest. Safe on any
// thread that may read the link.

// Whether the robots rules of the link's server have been read and refuse its path (key: the
// link's robots key when the caller read it).
bool IsClosedByRobots(CLink& link, const CRobotsKey* key = nullptr);
// Whether a reference to the link may lead to a local copy: no filter refused it and no robots
// rule closes it (whether the copy is there is known only when the crawl is over).
bool MayPointLocally(CLink& link, const CRobotsKey* key = nullptr);
// The link's address as a page writes it to reach the object online, with a fragment (given
// without "#"; none when empty). Bytes an address cannot hold as they are are percent-encoded.
std::string OnlineReference(CLink& link, const std::string& fragment);
// The reference to the local path localRef (with "#" and a fragment, maybe) from a page or
// style sheet saved at fromPath: relative to its folder, a "%" of the name written "%25".
std::string MakeLocalReference(const std::string& fromPath, const std::string& localRef);
// Whether the link's body is read as a style sheet: the styles setting is on and the server
// sent it as text/css. (Otherwise a text/css answer is a page to the scanner.)
bool IsStyleSheetScan(CLink& link);
// The same with the link's type read already.
bool IsStyleSheetScan(CLink& link, std::string_view mimeType);
