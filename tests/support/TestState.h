#pragma once

#include <string>

// What the whole process shares, set back before each test: the log queue drained,
// information entries on, the real clock, the settings store in a private temporary folder
// (crawls write to it: the known types grow), the known types forgotten, the work-offline
// choice (kept beside the store) cleared, and the response cache in a fresh empty folder.
void ResetProcessStateForTest();

// Drains the log queue into one text, one entry per line.
std::string TakeLog();
