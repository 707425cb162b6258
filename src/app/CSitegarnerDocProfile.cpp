// The document's profile: storing and loading the ".garn" file.
#include "app/CSitegarnerDoc.h"

#include "app/Profile.h"
#include "common/Log.h"
#include "common/StrUtil.h"
#include "engine/CCrawlEngine.h"
#include "net/Dialup.h"
#include "storage/Archive.h"
#include "storage/WholeFile.h"
#include "url/UrlUtil.h"

namespace {

void Tell(CCrawlEngine& engine, const std::string& text) {
    if (ICrawlSink* sink = engine.GetSink())
        sink->MessageBox(text, MessageBoxType::MB_OK | MessageBoxType::MB_ICONWARNING);
    else
        LogMessage(text);
}

// A folder below which a copy may be saved: absolute, and not the root itself (where the
// names of objects would become the system's folders). "\\" counts as "/".
bool IsAcceptableSaveFolder(const std::string& folder) {
    if (folder.empty() || (folder[0] != '/' && folder[0] != '\\'))
        return false;
    std::size_t start = 0;
    while (start < folder.size()) {
        std::size_t end = folder.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = folder.size();
        std::string_view step(folder.data() + start, end - start);
        if (!step.empty() && step != "." && step != "..")
            return true;
        start = end + 1;
    }
    return false;
}

// A profile is a file anyone may hand over: where it makes the program write is checked and,
// when it differs from the current settings, shown before it is taken (the terminal program
// prints it and goes on).
void CheckProfilePlaces(CCrawlEngine& engine, CrawlSettings& fromFile, const CrawlSettings& current,
                        bool bAsk) {
    if (fromFile.m_strSaveDirectory != current.m_strSaveDirectory &&
        !IsAcceptableSaveFolder(fromFile.m_strSaveDirectory)) {
        Tell(engine,
             StrFormat("The profile's save folder \"%s\" is refused: a save folder must "
                       "be an absolute path other than \"/\". The copy goes below %s as "
                       "before.",
                       fromFile.m_strSaveDirectory.c_str(), current.m_strSaveDirectory.c_str()));
        fromFile.m_strSaveDirectory = current.m_strSaveDirectory;
    }
    if (!fromFile.m_strLogFile.empty() && fromFile.m_strLogFile != current.m_strLogFile &&
        !IsNewOrProgramLogFile(fromFile.m_strLogFile)) {
        Tell(engine,
             StrFormat("The profile's log file %s is not a log of this program; it is left "
                       "untouched, and %s.",
                       fromFile.m_strLogFile.c_str(),
                       current.m_strLogFile.empty()
                           ? "no log file is written"
                           : ("the log goes to " + current.m_strLogFile + " as before").c_str()));
        fromFile.m_strLogFile = current.m_strLogFile;
    }
    if (fromFile.m_strSaveDirectory == current.m_strSaveDirectory &&
        fromFile.m_strLogFile == current.m_strLogFile)
        return;
    std::string text = StrFormat(
        "This profile saves the copy below %s and writes the log to %s. Use these places?",
        fromFile.m_strSaveDirectory.c_str(),
        fromFile.m_strLogFile.empty() ? "no file" : fromFile.m_strLogFile.c_str());
    ICrawlSink* sink = engine.GetSink();
    // A run nobody watches (a batch entry, or quitting when done) must not wait for an answer:
    // the places, already checked above, are shown in the log instead.
    if (!sink || !bAsk) {
        LogMessage(text);
        return;
    }
    if (sink->MessageBox(text, MessageBoxType::MB_YESNO | MessageBoxType::MB_ICONQUESTION) ==
        MessageBoxAnswer::IDNO) {
        fromFile.m_strSaveDirectory = current.m_strSaveDirectory;
        fromFile.m_strLogFile = current.m_strLogFile;
    }
}

}  // namespace

void CSitegarnerDoc::OnNewDocument() {
    if (m_bDownloading)
        return;
    {
        // The stored settings bring the stored filter tree.
        CTreeSwap swap(*this, DocTree::Filters);
        m_engine.LoadSettings();
    }
    m_engine.SetWorkOffline(IsWorkingOffline());
    // NewCrawl takes no empty address; the crawl is cleared the same way.
    m_engine.Queue().JoinThreads();
    {
        CTreeSwap swap(*this, DocTree::Links);
        m_engine.ClearVisited();
        m_engine.Queue().ClearResume();
        m_engine.Queue().Clear();
        m_root.DeleteAllChildren();
        m_root.Reset("", 0);
    }
    UpdateTitle();
    m_engine.Notify(CrawlEvent::CrawlReset, nullptr);
}

void CSitegarnerDoc::Serialize(CArchiveWriter& ar) {
    WriteProfileOf(m_root.GetUrl(), ar);
}

void CSitegarnerDoc::WriteProfileOf(const std::string& rootUrl, CArchiveWriter& ar) {
    CProfileFields fields;
    fields.m_strRootUrl = rootUrl;
    fields.m_strFilterText = FilterTreeToProfileText(Engine().FilterRoot());
    fields.m_settings = Engine().Settings();
    WriteProfile(fields, ar);
}

bool CSitegarnerDoc::Serialize(CArchiveReader& ar) {
    CProfileFields fields;
    if (!ReadProfile(ar, fields))
        return false;
    CrawlSettings& settings = Engine().Settings();
    CheckProfilePlaces(Engine(), fields.m_settings, settings,
                       !m_bQuitWhenDone && Engine().GetBatch().empty());
    ApplyProfileSettings(fields.m_settings, settings);
    {
        CTreeSwap swap(*this, DocTree::Filters);
        FilterTreeFromProfileText(Engine().FilterRoot(), fields.m_strFilterText);
        // The front end's choices may bring filters of their own.
        if (m_runOverride)
            m_runOverride(Engine());
    }
    SetShowInformation(settings.TestFlag(FLAG_SHOW_INFO));
    NewCrawl(fields.m_strRootUrl, false);
    return true;
}

bool CSitegarnerDoc::LoadProfileFile(const std::string& path) {
    if (path.empty())
        return false;
    std::string bytes, error;
    if (ReadWholeFile(path, kMaxProfileBytes, bytes, error) != WholeFileResult::Ok)
        return false;
    CArchiveReader ar(bytes);
    return Serialize(ar);
}

bool CSitegarnerDoc::OpenProfileFile(const std::string& path) {
    if (m_bDownloading)
        return false;
    std::string bytes, error;
    WholeFileResult read = ReadWholeFile(path, kMaxProfileBytes, bytes, error);
    if (read == WholeFileResult::CannotOpen) {
        Tell(Engine(), StrFormat("Cannot open %s: %s.", path.c_str(), error.c_str()));
        return false;
    }
    CArchiveReader ar(bytes);
    if (read != WholeFileResult::Ok || !Serialize(ar)) {
        Tell(Engine(), kUnexpectedFormat);
        return false;
    }
    return true;
}

bool CSitegarnerDoc::PrepareSaveProfile(const std::string& address) {
    if (m_bDownloading)
        return false;
    if (NewCrawl(address, false))
        return true;
    Tell(Engine(), StrFormat("Invalid URL (%s). Cannot save profile.", address.c_str()));
    return false;
}

bool CSitegarnerDoc::SaveProfileFile(const std::string& path) {
    CArchiveWriter ar;
    Serialize(ar);
    return WriteProfileBytes(path, ar);
}

bool CSitegarnerDoc::CheckProfileAddress(const std::string& address) {
    std::string checked = address, host, object;
    if (CrackUrl(checked, host, object))
        return true;
    Tell(Engine(), StrFormat("Invalid URL (%s). Cannot save profile.", address.c_str()));
    return false;
}

bool CSitegarnerDoc::SaveProfileAs(const std::string& address, const std::string& path) {
    if (m_bDownloading || !CheckProfileAddress(address))
        return false;
    // The address as the root would keep it (a scheme put in front where it had none).
    std::string rootUrl = address, host, object;
    CrackUrl(rootUrl, host, object);
    CArchiveWriter ar;
    WriteProfileOf(rootUrl, ar);
    if (!WriteProfileBytes(path, ar))
        return false;
    // Saving starts the profile's crawl afresh, as opening it would.
    NewCrawl(rootUrl, false);
    return true;
}

bool CSitegarnerDoc::WriteProfileBytes(const std::string& path, const CArchiveWriter& ar) {
    std::string error;
    if (WriteWholeFile(path, ar.Data(), error))
        return true;
    Tell(Engine(), StrFormat("Unable to save the profile %s: %s.", path.c_str(), error.c_str()));
    return false;
}

void CSitegarnerDoc::SetRunOverride(std::function<void(CCrawlEngine&)> override) {
    m_runOverride = std::move(override);
}
