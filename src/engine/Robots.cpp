// The robots steps of the download thread; empty until robots.txt is read.
#include "engine/CDownloadThread.h"

void CDownloadThread::ReadRobots() {}
bool CDownloadThread::CheckRobots(const std::string&) { return true; }
