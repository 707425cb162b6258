#pragma once

#include <string>

// The logging channels are process-wide: each test starts them afresh. Drains the log queue,
// turns information entries on and gives the real clock back.
void ResetLogForTest();

// Drains the log queue into one text, one entry per line.
std::string TakeLog();
