#pragma once

#include <string>

class CCrawlEngine;
class CInternetSession;

// The new-version check: once per program run, on the first download, the update server
// (setting "Update Server", host or host:port, plain HTTP) is asked for "/sitegarner/version.txt";
// when its first line names a version newer than this program and than the newest one announced
// before ("Last New Version"), the user is told through the engine's sink. "Last Version Change"
// keeps the file's Last-Modified time in the user's locale, for a conditional request next
// time.
//
// Called by each download thread after it has connected for a link, with its own session and
// the link's address (sent as the Referer). Only the first caller of the run checks (the
// engine's mark is taken in one atomic step, before the option and the offline state are
// looked at, so a skipped check is not tried again in the run); the others return at once. The
// check is skipped quietly while working offline, with Flags bit FLAG_CHECK_VERSION clear, or
// with no update server set. True when the version file was read; a failure is only an
// information entry in the log, and the download goes on either way.
bool CheckForNewVersion(CCrawlEngine& engine, CInternetSession* session,
                        const std::string& linkUrl);

// The object asked for on the update server.
inline constexpr const char* kVersionObject = "/sitegarner/version.txt";
