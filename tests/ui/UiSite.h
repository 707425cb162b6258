#pragma once

#include <string>

class CFixtureServer;

// Sites the desktop program's tests, screenshots and benchmark crawl, served by the loopback
// fixture server.

// A small club site: sections with pages and pictures, a style sheet, a page that is missing
// (404) and a link to another host that the default filters refuse. Every answer waits
// delayMs before its head, so a crawl can be looked at while it runs.
// Pages: "/", "/about.html", five sections "/<name>/" with four pages and a picture each; 50
// objects are fetched in all, and one of them ("/plants/old-guide.html") is missing.
void ServeClubSite(CFixtureServer& server, unsigned delayMs);
inline constexpr int kClubSiteFetched = 50;

// A synthetic tree: "/" links to pages "/p<i>.html", each of which links to perPage small
// text objects "/p<i>/o<j>.txt"; 1 + pages * (1 + perPage) links.
void ServeWideSite(CFixtureServer& server, int pages, int perPage);

// The same tree as files below folder, for a real server (index.html is the root page).
void WriteWideSite(const std::string& folder, int pages, int perPage);
