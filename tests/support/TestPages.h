#pragma once

#include <string>
#include <vector>

// A small page with a title that links to every address of hrefs, extra before its end.
std::string LinksPage(const std::vector<std::string>& hrefs, const std::string& extra = {});
