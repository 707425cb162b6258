#pragma once

#include <string>

// The engine is one process-wide object: tests put it back to a known state before each case.
// Settings become the defaults with the save folder given, no filters, no sink, no clock
// override, tables and lists empty, the log queue drained, the stop bit clear. The settings
// store is a private one of the test process (a test that needs its own sets it afterwards).
void ResetEngineForTest(const std::string& saveFolder);

// Drains the log queue into one text, one entry per line.
std::string TakeLog();
