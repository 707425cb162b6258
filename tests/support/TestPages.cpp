/*
 * Joins the strings as they are: hrefs and extra go in unescaped, each link on a line.
 */
#include "support/TestPages.h"

std::string LinksPage(const std::vector<std::string>& hrefs, const std::string& extra) {
    std::string page = "<html><head><title>t</title></head><body>";
    for (const std::string& href : hrefs)
        page += "<a href=\"" + href + "\">x</a>\n";
    return page + extra + "</body></html>";
}
