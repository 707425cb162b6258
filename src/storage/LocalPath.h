#pragma once

#include <string>

// Where objects are stored: names below the save folder, folder creation, shortcut files.

// Local name of an object from its host followed by its object path (query included).
std::string MakeLocalName(const std::string& hostAndPath, bool fullPaths);
// Save folder, "/" unless it ends with one, and the local name.
std::string JoinLocalPath(const std::string& saveFolder, const std::string& localName);

// Creates every missing folder of path (the last part is a file name and is not created).
// True when any folder was created.
bool CreateFolderPath(const std::string& path);

// Trims the title and replaces the characters file names cannot hold.
void MakeFileNameFromTitle(std::string& text);

// Writes "<folder>/<name>.url", an INI text with section "InternetShortcut" and key "URL".
bool CreateInternetShortcut(const std::string& folder, const std::string& name,
                            const std::string& target);
// The address or path a dropped file stands for: a ".url" file's URL, a symbolic link's
// target, or a freedesktop link file's URL.
bool ResolveShortcut(const std::string& file, std::string& target);
