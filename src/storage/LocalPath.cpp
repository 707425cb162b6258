// Placeholder bodies, replaced by the real layout.
#include "storage/LocalPath.h"

std::string MakeLocalName(const std::string& hostAndPath, bool) { return hostAndPath; }
std::string JoinLocalPath(const std::string& saveFolder, const std::string& localName) {
    return saveFolder + "/" + localName;
}
bool CreateFolderPath(const std::string&) { return false; }
void MakeFileNameFromTitle(std::string&) {}
bool CreateInternetShortcut(const std::string&, const std::string&, const std::string&) {
    return false;
}
bool ResolveShortcut(const std::string&, std::string&) { return false; }
