// Placeholder bodies, replaced by the real helpers.
#include "common/FileTime.h"

FileTime FileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds) {
    return kFileTimeUnixEpoch + static_cast<FileTime>(seconds) * 10000000ULL + nanoseconds / 100;
}
void UnixFromFileTime(FileTime, std::int64_t& seconds, std::uint32_t& nanoseconds) {
    seconds = 0;
    nanoseconds = 0;
}
FileTime FileTimeNow() { return 0; }
double DateFromFileTime(FileTime) { return 0; }
FileTime FileTimeFromDate(double) { return 0; }
std::string FormatHttpDate(FileTime) { return {}; }
bool ParseHttpDate(std::string_view, FileTime&) { return false; }
bool GetLocalFileTime(const std::string&, FileTime&) { return false; }
bool SetLocalFileTime(const std::string&, FileTime) { return false; }
