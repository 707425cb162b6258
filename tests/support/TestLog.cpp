/*
 * Returns the process-wide clock and log to their starting state, and reads entries by popping
 * them.
 */
#include "support/TestLog.h"

#include "common/Log.h"
#include "common/Tick.h"

void ResetLogForTest() {
    SetTickSource(nullptr);
    SetShowInformation(true);
    GetLogQueue().Clear();
}

std::string TakeLog() {
    std::string all, line;
    while (GetLogQueue().PopFront(line))
        all += line + "\n";
    return all;
}
