#include "common/Version.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/BuildConfig.h"
#include "common/StrUtil.h"

std::string GetProductVersionText() {
    return SITEGARNER_VERSION_TEXT;
}

double ProgramVersionFromText(std::string_view text) {
    std::string copy(text);
    int major = 0, minor = 0;
    if (std::sscanf(copy.c_str(), "%d, %d", &major, &minor) != 2)
        return 0;
    return LeadingDecimal(StrFormat("%d.%d", major, minor));
}

double GetProgramVersion() {
    return ProgramVersionFromText(GetProductVersionText());
}

double LeadingDecimal(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    double value = 0;
    // from_chars never looks at the process locale, where strtod would take "8,1" in some.
    auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end == text.data() || !std::isfinite(value))
        return 0;
    return value;
}
