#pragma once

#include <string>
#include <string_view>

// The program's version as the build gives it, and the decimal version numbers compared by the
// new-version check. Numbers are read in the C locale whatever locale the process runs in.

// "8, 0, 1, 0": the product version of this build.
std::string GetProductVersionText();
// The first two numbers of a product version text read with "%d, %d" and joined as "%d.%d"
// (8.0 for "8, 0, 1, 0"); 0 when the text does not start with two numbers.
double ProgramVersionFromText(std::string_view text);
// ProgramVersionFromText of this build's product version.
double GetProgramVersion();
// The decimal number at the start of text (after spaces and tabs), as "8.1" of "8.1 beta";
// 0 when there is none (or it is not finite).
double LeadingDecimal(std::string_view text);
