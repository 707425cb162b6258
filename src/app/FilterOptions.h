#pragma once

#include <string>

class CCrawlEngine;

// What the terminal program's filter options do: a filter tree given as text for one run, a
// saved filter chosen by name, the export and import files. Each returns false with a message
// for the user in error; a tree that cannot be read whole changes nothing, since a crawl under
// part of the tree the user meant could fetch far more than wanted. Interface thread, while no
// crawl runs.

// Makes the tree text the engine's filter tree (an empty text: no filters at all).
bool SetFilterTreeFromText(CCrawlEngine& engine, const std::string& text, std::string& error);
// Makes the saved filter of that name the engine's filter tree, as the Load command does.
bool LoadFilterByName(CCrawlEngine& engine, const std::string& name, std::string& error);
// Writes every saved filter to the file; count receives the number written.
bool ExportFiltersTo(const std::string& path, int& count, std::string& error);
// Saves every filter of the file; count receives the number read.
bool ImportFiltersFrom(const std::string& path, int& count, std::string& error);
