// Placeholder bodies, replaced by the rewriter.
#include "engine/CLink.h"

bool RewriteFoundLink(CLink&, CLink&, const std::string&, std::string&, bool) { return false; }
