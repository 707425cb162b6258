// Placeholder bodies, replaced by the real helpers.
#include "common/Format.h"

std::string FormatByteSize(double bytes) { return std::to_string(static_cast<long>(bytes)) + "b"; }
std::string FormatDuration(double seconds) { return std::to_string(static_cast<long>(seconds)) + "s"; }
std::string Base64Encode(std::string_view) { return {}; }
std::optional<std::string> Base64Decode(std::string_view) { return std::nullopt; }
void AppendIfModifiedSince(double, std::string&) {}
std::string CWindowPlacement::ToText() const { return {}; }
CWindowPlacement CWindowPlacement::FromText(std::string_view) { return {}; }
