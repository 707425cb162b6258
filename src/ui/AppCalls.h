#pragma once

#include <string>
#include <vector>

class CSitegarnerDoc;

// The document operations of profiles, batch files and the command line that the desktop
// program needs and the shared document layer does not offer yet. Each is a thin stand-in,
// kept in this one place so that it can be replaced by the document's own call.
namespace appcalls {

struct CCommandLine {
    std::string m_strFile;  // the first parameter that is no switch
    bool m_bQuit = false;   // "q": quit when the download is over
};

// Switches start with "/" or "-": "logurls" (any case) opens the URL log at once; "q" (lower
// case only) sets the quit mode and logs "Command-Line mode activated." as information.
CCommandLine ParseCommandLine(const std::vector<std::string>& args);

// Whether profile files can be read and written yet. Until they can, "Save Profile As..."
// stays disabled and a name is never taken for a profile.
bool HasProfileFiles();
// Opens path as a profile: its root address and settings become the document's. False when
// it is no profile.
bool OpenProfileFile(CSitegarnerDoc& doc, const std::string& path, std::string& rootUrl);
bool SaveProfileFile(CSitegarnerDoc& doc, const std::string& path);

// Appends the entries of a batch file to the batch list; false when it held none.
bool ReadBatchFile(CSitegarnerDoc& doc, const std::string& path);
// Go's first step: starts the next batch entry; false when none was started.
bool StartNextBatchEntry(CSitegarnerDoc& doc);

}  // namespace appcalls
