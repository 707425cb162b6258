// Placeholder bodies, replaced by the real layout.
#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "storage/LocalPath.h"

void CLink::MakeLocalPath(const std::string& hostAndPath) {
    std::string path = JoinLocalPath(g_engine.m_settings.m_strSaveDirectory,
                                     MakeLocalName(hostAndPath, true));
    {
        // The lock covers only the assignment: the path is built before it is taken, and
        // TakeLocalFileDate runs after it is released.
        std::lock_guard lock(FieldLock());
        m_strLocalPath = path;
    }
    TakeLocalFileDate();
}
void CLink::CreateRootShortcut(const std::string&) {}
