#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Where objects are stored: names below the save folder, folder creation, shortcut files.
// Stateless; safe on any thread. "\" and "/" both count as separators in the paths given here;
// the paths handed to the system use "/" only.

// Local name of an object from its host followed by its object path (query included).
// With fullPaths the whole text is kept (one folder per server, its folders mirrored below);
// otherwise only its last part. "*?'\"<>|" and NUL bytes become "_", "%20" a space, repeated
// separators one, a name ending in a separator or ":" gets "default.html", and "." or ".."
// parts have their dots replaced by "_": whatever the address holds, the name never leads above
// the save folder.
// A name made from an address with a query ends with the extension of the address's path, when
// that has one ("a.css?v=2" gives "a.css_v=2.css"): a browser opening the files goes by the
// name's end to tell a style sheet, a script or a page.
std::string MakeLocalName(const std::string& hostAndPath, bool fullPaths);
// The same into name, its buffer reused.
void MakeLocalNameInto(std::string& name, std::string_view hostAndPath, bool fullPaths);
// The host as the first part of a local name: with a port other than the scheme's default,
// "+" and the port follow ("127.0.0.1+8080"), so two servers on one host keep apart. Host
// names hold no "+" (the address parser refuses one), so no real host shares the name.
std::string LocalHostName(const std::string& host, std::uint16_t port, bool secure);
// Save folder, "/" unless it ends with one, and the local name; backslashes of the folder
// become "/". An empty folder stands for the current folder (the name alone).
std::string JoinLocalPath(const std::string& saveFolder, const std::string& localName);

// Creates every missing folder of path; the part after the last separator is a file name and
// is not created (end the path with "/" to create the folder itself). True when any folder
// was created. Failures are not reported: the following open fails and says why.
bool CreateFolderPath(const std::string& path);

// Trims the title and replaces the characters file names cannot hold: '"' by "'", "*" by "x",
// "/" and "\" by "-", ":" by ";", "<" by "{", ">" by "}", "?" by " ", "|" by "!".
void MakeFileNameFromTitle(std::string& text);

// Writes "<folder>/<name>.url" (creating the folder), an INI text with the section
// "InternetShortcut" and the key "URL" holding target, replacing any file of that name.
// False when it cannot be written, or when name is no plain file name (it holds a separator or
// a NUL byte) or target holds a line break or NUL byte (which would forge other keys).
bool CreateInternetShortcut(const std::string& folder, const std::string& name,
                            const std::string& target);
// The address or path a dropped file stands for: a symbolic link's target, a freedesktop
// ".desktop" file of Type=Link's URL, or a ".url" file's URL. False when the file is none of
// these (or names nothing).
bool ResolveShortcut(const std::string& file, std::string& target);

// Makes alias lead to target, so a reference to either finds the object: a relative symbolic
// link, or for a page in another folder a small page that forwards to it (through a link, the
// page's own relative references would resolve from the alias's folder). Only a missing path or
// an earlier alias is replaced, never an object's file. True when it was made.
// With a root (the save folder), the folders below it are walked without following symbolic
// links, as CLocalFile opens them; so in the two functions below.
bool CreateLocalAlias(const std::string& alias, const std::string& target, bool page,
                      const std::string& root = std::string());
// Whether path is such an alias (a symbolic link, or a forwarding page this program wrote).
bool IsLocalAlias(const std::string& path, const std::string& root = std::string());
// Whether a regular file whose first bytes are head is such a forwarding page.
bool IsForwardingPageHead(std::string_view head);
// Removes path when it is a symbolic link (an alias left by an earlier crawl), so that a new
// object is written there instead of through the link into another object's file.
void RemoveLocalAlias(const std::string& path, const std::string& root = std::string());
