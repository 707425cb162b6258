/*
 * Turns an address into the name of the save folder for its host and port, empty when the URL
 * cannot be cracked.
 */
#include "support/HostFolder.h"

#include <cstdint>

#include "storage/LocalPath.h"
#include "url/UrlUtil.h"

std::string HostFolderOf(const std::string& address) {
    std::string url = address, host, object;
    std::uint16_t port = 0;
    if (!CrackUrl(url, host, object, &port))
        return {};
    return LocalHostName(host, port, IsSecureUrl(url));
}

std::string FileUrlFolder(const std::string& address) {
    std::string folder = HostFolderOf(address);
    // Only the first "+" is escaped; a folder without one passes through unchanged.
    std::size_t plus = folder.find('+');
    if (plus != std::string::npos)
        folder.replace(plus, 1, "%2B");
    return folder;
}
