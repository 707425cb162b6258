#pragma once

#include <string>

// The folder below the save folder that a crawl with full paths saves a server's objects in,
// for an address on that server ("http://127.0.0.1:8080/x" gives "127.0.0.1+8080").
std::string HostFolderOf(const std::string& address);
// The same folder as a file: URL writes it (the terminal program escapes the "+").
std::string FileUrlFolder(const std::string& address);
