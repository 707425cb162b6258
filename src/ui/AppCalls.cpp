/*
 * Turns the program's arguments into a small record and starts the next entry of the engine's
 * batch list. HasProfileFiles and the calls for profile and batch files answer false and leave
 * their arguments alone, so StartNextBatchEntry passes an entry to the document just as the engine
 * gave it.
 */
#include "ui/AppCalls.h"

#include "app/CSitegarnerDoc.h"
#include "common/Log.h"
#include "common/StrUtil.h"
#include "engine/CCrawlEngine.h"

namespace appcalls {

CCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CCommandLine line;
    for (const std::string& arg : args) {
        // Switches, known or not, end here and never become the file name. "-LogUrls" opens the
        // URL log, while "-Q" is passed over because "q" is compared exactly.
        if (!arg.empty() && (arg[0] == '/' || arg[0] == '-')) {
            std::string name = arg.substr(1);
            if (EqualsNoCase(name, "logurls")) {
                OpenUrlLog();
            } else if (name == "q") {
                LogMessage("Command-Line mode activated.", true);
                line.m_bQuit = true;
            }
            continue;
        }
        if (line.m_strFile.empty())
            line.m_strFile = arg;
    }
    return line;
}

bool HasProfileFiles() {
    // The profile file format comes with the profiles of the shared document layer.
    return false;
}

bool OpenProfileFile(CSitegarnerDoc&, const std::string&, std::string&) {
    return false;
}

bool SaveProfileFile(CSitegarnerDoc&, const std::string&) {
    return false;
}

bool ReadBatchFile(CSitegarnerDoc&, const std::string&) {
    // Batch files are read by the shared document layer once it has them.
    return false;
}

bool StartNextBatchEntry(CSitegarnerDoc& doc) {
    CCrawlEngine& engine = doc.Engine();
    // Asked first, so that no entry is requested from an engine that is still stopping.
    if (engine.IsStopping())
        return false;
    std::string entry;
    if (!engine.NextBatchEntry(entry))
        return false;
    std::string rootUrl;
    // An entry that opens as a profile is replaced by the profile's root address; otherwise its
    // own text is the address to crawl.
    if (OpenProfileFile(doc, entry, rootUrl))
        entry = rootUrl;
    return doc.StartCrawl(entry);
}

}  // namespace appcalls
