#pragma once

#include <string>

// The user's connection facilities as the HTTP layer sees them: the work-offline choice and
// the folder of the response cache. Both are per user and outlive the program. Safe to call
// from any thread (the folder choices are locked; the state file is read and written whole).
namespace connection {

// Whether the user chose to work offline: the file "Sitegarner.offline" beside the settings
// store's file (so it follows store::SetFolder) exists and holds "1".
bool IsOfflineChosen();
// Stores the choice; false when it could not be stored (the state stays what it was).
bool SetOfflineChosen(bool offline);
std::string GetOfflineStatePath();

// The folder of the response cache: "Quillfen/Sitegarner/Responses" below the user's cache
// folder ($XDG_CACHE_HOME, else ~/.cache). Not created here.
std::string GetCacheFolder();
// Redirects the cache to folder (tests); empty restores the user's own.
void SetCacheFolder(const std::string& folder);

// The file of the cookies kept between runs: "Quillfen/Sitegarner/cookies.txt" below the
// user's data folder ($XDG_DATA_HOME, else ~/.local/share). Not created here.
std::string GetCookieFilePath();
// Puts that file in folder instead (tests); empty restores the user's own.
void SetCookieFolder(const std::string& folder);

}  // namespace connection
