// Placeholder bodies, replaced by the scanner.
#include "engine/CLink.h"

bool CLink::ScanHtml(IDataSource&, CLocalFile*, bool) { return false; }
void CLink::ProcessTag(std::string&) {}
bool CLink::ProcessFoundLink(std::string&, const std::string&, bool) { return false; }
