// Local browsing: an address found on a page becomes a reference to the local copy of its
// object, relative to the page (or to the target of the page's base tag).
#include "common/StrUtil.h"
#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "platform/KeyedHash.h"
#include "engine/LinkReferences.h"
#include "url/UrlUtil.h"

namespace {

// The value is read back as an address: a "%" that a local name holds (names keep the
// escapes of their address, such as "%C3%A9") must reach the file as itself, not decoded.
void AsReference(const std::string& localRef, std::string& reference) {
    std::size_t hash = localRef.find('#');
    reference.clear();
    reference.reserve(localRef.size() + 8);
    // A first part holding ":" ("c:d.html") would be read as an address of that scheme (found
    // by fuzzing): "./" keeps it a path.
    std::size_t colon = localRef.find(':');
    if (colon != std::string::npos && colon < FindFirstOf(localRef, "/\\?#"))
        reference = "./";
    for (std::size_t i = 0; i < localRef.size(); ++i) {
        if (localRef[i] == '%' && i < hash)
            reference += "%25";
        else
            reference += localRef[i];
    }
}

// MakeLocalReference into reference, in the thread's buffers.
void MakeLocalReferenceInto(const std::string& fromPath, const std::string& localRef,
                            std::string& reference) {
    thread_local std::string relative;
    relative.assign(localRef);
    MakeRelativePath(fromPath, relative);
    AsReference(relative, reference);
}

}  // namespace

std::string MakeLocalReference(const std::string& fromPath, const std::string& localRef) {
    std::string reference;
    MakeLocalReferenceInto(fromPath, localRef, reference);
    return reference;
}

bool CLink::RewriteFoundLink(CLink& found, const std::string& localPath,
                             const std::string* fragment, std::string& value, bool baseTag,
                             const CRobotsKey* robotsKey) {
    if (!m_engine.Settings().TestFlag(FLAG_ADJUST_LINKS))
        return false;
    if (localPath.empty())
        return false;
    // A base only places the page's other references; it is never fetched to be shown.
    if (baseTag && found.HasFlag(LF_REFUSED))
        return false;

    if (!baseTag && !MayPointLocally(found, robotsKey)) {
        // No local copy will be there: the reference leads to the object online (however the
        // page wrote it, so that it reads the same whenever the crawl learnt of the refusal).
        value = OnlineReference(found, fragment ? *fragment : std::string());
        m_writtenReferences.push_back({&found, false, 0});
        return true;
    }
    // Per reference, in the thread's buffers: the page's path is copied, never rebuilt.
    thread_local std::string localRef, fromPath;
    localRef.assign(localPath);
    if (fragment)
        localRef.append(1, '#').append(*fragment);
    if (baseTag) {
        // A browser resolves the page's other references against the base, so they are made
        // relative to its local path. The base itself is written relative to the page (a
        // browser resolves a relative base against the page), so the copy still works when
        // it is moved elsewhere.
        // A fragment of the base names no folder (found by fuzzing: "p#//" counted two).
        Transfer().m_strBase = localPath;
        LocalPathIntoLocked(fromPath);
        MakeLocalReferenceInto(fromPath, localRef, value);
        return true;
    }
    // The page's own fields are written by this worker alone: read without the lock.
    if (GetBaseLocalPath().empty())
        LocalPathIntoLocked(fromPath);
    else
        fromPath.assign(GetBaseLocalPath());
    MakeLocalReferenceInto(fromPath, localRef, value);
    m_writtenReferences.push_back({&found, true, KeyedHash(localPath)});
    return true;
}
