/*
 * Builds two made-up sites in memory and hands them to a fixture server as catch-all handlers,
 * which compute each answer from the request path. The club site comes from one constant table,
 * used both for the links on its pages and for recognising the paths those links lead to. The wide
 * site has no table: its pages and links follow from two numbers, and the same tree can be written
 * to disk instead. Each handler captures its numbers by value, because it runs after the function
 * that set it has returned.
 */
#include "UiSite.h"

#include <string>
#include <vector>

#include "support/FixtureServer.h"
#include "support/TempDir.h"

#include <sys/stat.h>

namespace {

// The path is a bare folder name; the slashes are added where it is used. Page files must end in
// ".html", since the handler cuts five characters off to name the picture.
struct Section {
    const char* path;
    const char* title;
    std::vector<std::pair<const char*, const char*>> pages;  // file, title
};

// Built once at the first call and only read afterwards. C++ makes that first construction
// thread-safe, so it does not matter which thread a request is answered on.
const std::vector<Section>& Sections() {
    static const std::vector<Section> sections = {
        {"news",
         "News",
         {{"spring-show.html", "Spring Show Results"},
          {"new-greenhouse.html", "The New Greenhouse"},
          {"seed-swap.html", "Seed Swap in March"},
          {"volunteers.html", "Volunteers Wanted"}}},
        {"plants",
         "Plant Guides",
         {{"roses.html", "Growing Roses"},
          {"tomatoes.html", "Tomatoes from Seed"},
          {"herbs.html", "A Kitchen Herb Bed"},
          {"tulips.html", "Tulips and Other Bulbs"}}},
        {"events",
         "Events",
         {{"open-day.html", "Open Garden Day"},
          {"workshop-pruning.html", "Pruning Workshop"},
          {"harvest-supper.html", "Harvest Supper"},
          {"calendar.html", "Calendar"}}},
        {"gallery",
         "Gallery",
         {{"summer.html", "Summer Borders"},
          {"allotments.html", "The Allotments"},
          {"wildlife.html", "Wildlife Corner"},
          {"winter.html", "Frost and Winter"}}},
        {"members",
         "Members",
         {{"join.html", "Joining the Club"},
          {"committee.html", "The Committee"},
          {"newsletter.html", "Newsletter Archive"},
          {"rules.html", "Club Rules"}}},
    };
    return sections;
}

// The title goes in as it is, so it must already be valid HTML text. The style sheet's address
// starts at the root, so pages in different sections share one object.
std::string Page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html><html><head><title>" + title +
           "</title><link rel=\"stylesheet\" href=\"/style.css\"></head><body><h1>" + title +
           "</h1>" + body + "</body></html>";
}

CFixtureReply Reply(int status, std::string body, const char* type, unsigned delayMs) {
    CFixtureReply reply(status, std::move(body));
    reply.m_strContentType = type;
    reply.m_nHeadDelayMs = delayMs;
    reply.Header("Last-Modified", "Tue, 14 May 2024 09:30:00 GMT");
    return reply;
}

}  // namespace

// The total kClubSiteFetched comes from the table: root, about page, style sheet and logo (4), 5
// sections, 20 pages, 20 pictures and the missing guide make 50. A change to the table or to these
// links must change that constant too.
void ServeClubSite(CFixtureServer& server, unsigned delayMs) {
    server.SetCatchAll([delayMs](const CFixtureRequest& request) {
        const std::string& path = request.m_strPath;
        if (path == "/") {
            std::string body = "<p><a href=\"/about.html\">About the club</a></p><ul>";
            for (const Section& s : Sections())
                body += "<li><a href=\"/" + std::string(s.path) + "/\">" + s.title + "</a></li>";
            body +=
                "</ul><img src=\"/logo.png\"><p><a href=\"http://127.0.0.2:9/\">Our "
                "friends at the allotment society</a></p>";
            return Reply(200, Page("Riverside Garden Club", body), "text/html", delayMs);
        }
        if (path == "/about.html")
            return Reply(200, Page("About the Club", "<p><a href=\"/\">Home</a></p>"), "text/html",
                         delayMs);
        if (path == "/style.css")
            return Reply(200, "body { font-family: sans-serif; }", "text/css", delayMs);
        // The size grows with the path's length, so pictures differ: "/logo.png" has 9 characters
        // and gives 3000 + 9 * 97 = 3873 bytes. A picture path is answered whether or not a page
        // uses it.
        if (path == "/logo.png" || path.find("/pictures/") != std::string::npos)
            return Reply(200, std::string(3000 + path.size() * 97, 'x'), "image/png", delayMs);
        for (const Section& s : Sections()) {
            std::string base = "/" + std::string(s.path) + "/";
            if (path == base) {
                std::string body = "<ul>";
                for (const auto& [file, title] : s.pages)
                    body += "<li><a href=\"" + std::string(file) + "\">" + title + "</a></li>";
                body += "</ul>";
                // This guide is not in the table, so a request for it matches nothing and falls
                // through to the 404 at the end.
                if (std::string(s.path) == "plants")
                    body += "<p><a href=\"old-guide.html\">Last year's guide</a></p>";
                return Reply(200, Page(s.title, body), "text/html", delayMs);
            }
            for (const auto& [file, title] : s.pages) {
                if (path == base + file) {
                    // "roses.html" becomes "roses", and its picture "pictures/roses.png" resolves
                    // against the section to "/plants/pictures/roses.png", which the picture case
                    // above answers.
                    std::string name = std::string(file).substr(0, std::string(file).size() - 5);
                    std::string body =
                        "<p><a href=\"/\">Home</a></p><img src=\"pictures/" + name + ".png\">";
                    return Reply(200, Page(title, body), "text/html", delayMs);
                }
            }
        }
        return Reply(404, "<html><body>Not found</body></html>", "text/html", delayMs);
    });
}

// With 2 pages of 3 objects the root gives 2 links and each page 3, so 1 + 2 * (1 + 3) = 9 in all.
// Page numbers in requests are not checked against pages, and no path gets a 404.
void ServeWideSite(CFixtureServer& server, int pages, int perPage) {
    server.SetCatchAll([pages, perPage](const CFixtureRequest& request) {
        const std::string& path = request.m_strPath;
        if (path == "/") {
            std::string body;
            for (int i = 0; i < pages; ++i)
                body += "<a href=\"/p" + std::to_string(i) + ".html\">p</a>\n";
            return CFixtureReply(200, "<html><body>" + body + "</body></html>");
        }
        // The length test keeps size() - 5 from wrapping below zero. For "/p12.html", 9 characters
        // long, the stem is the 3 characters from position 1: "p12".
        if (path.size() > 5 && path.compare(path.size() - 5, 5, ".html") == 0) {
            std::string stem = path.substr(1, path.size() - 6);
            std::string body;
            // Forty bytes is a rough figure for one link; "/p12/o3.txt" takes 28 with its markup.
            // A longer link only makes the string grow.
            body.reserve(static_cast<std::size_t>(perPage) * 40);
            for (int j = 0; j < perPage; ++j)
                body += "<a href=\"/" + stem + "/o" + std::to_string(j) + ".txt\">o</a>\n";
            return CFixtureReply(200, "<html><body>" + body + "</body></html>");
        }
        CFixtureReply reply(200, "ok\n");
        reply.m_strContentType = "text/plain";
        return reply;
    });
}

// The links start with "/", so they work only when folder is the real server's document root. Each
// page's own folder is made before the objects are written into it.
void WriteWideSite(const std::string& folder, int pages, int perPage) {
    std::string index;
    for (int i = 0; i < pages; ++i)
        index += "<a href=\"/p" + std::to_string(i) + ".html\">p</a>\n";
    WriteFileBytes(folder + "/index.html", "<html><body>" + index + "</body></html>");
    for (int i = 0; i < pages; ++i) {
        std::string stem = "p" + std::to_string(i);
        std::string body;
        for (int j = 0; j < perPage; ++j)
            body += "<a href=\"/" + stem + "/o" + std::to_string(j) + ".txt\">o</a>\n";
        WriteFileBytes(folder + "/" + stem + ".html", "<html><body>" + body + "</body></html>");
        mkdir((folder + "/" + stem).c_str(), 0755);
        for (int j = 0; j < perPage; ++j)
            WriteFileBytes(folder + "/" + stem + "/o" + std::to_string(j) + ".txt", "ok\n");
    }
}
