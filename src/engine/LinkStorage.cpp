// The link's side of the local file layout: its path below the save folder and the shortcut
// to the root page.
#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "html/HtmlEntities.h"
#include "platform/Shell.h"
#include "settings/CrawlSettings.h"
#include "storage/LocalPath.h"

void CLink::MakeLocalPath(const std::string& hostAndPath) {
    const CrawlSettings& settings = m_engine.Settings();
    std::string name = MakeLocalName(hostAndPath, settings.TestFlag(FLAG_FULL_PATHS));
    // The save folder and the host's folder begin the paths of most links of a crawl: they are
    // kept once.
    std::string folder = JoinLocalPath(settings.m_strSaveDirectory, "");
    const std::size_t hostFolder = name.find('/') + 1;
    folder.append(name, 0, hostFolder);
    const std::string_view rest = std::string_view(name).substr(hostFolder);
    {
        std::lock_guard lock(FieldLock());
        m_localFolder.Set(folder);
        // Most links' local paths end in their address's path: then that serves for both.
        const std::string_view path = PathLocked();
        m_bLocalNameIsPath = !path.empty() && path.substr(1) == rest;
        m_localName.Set(m_bLocalNameIsPath ? std::string_view() : rest);
    }
    // Copies that may be partial give no date to compare against.
    if (settings.TestFlag(FLAG_SAVE_LOCAL) && m_ftLocalFile.load() == 0)
        m_ftLocalFile = settings.TestFlag(FLAG_RESUME) && m_nKind.load() != LinkKind::KindHtml
                            ? kLocalDateDueUndated
                            : kLocalDateDue;
}

void CLink::CreateRootShortcut(const std::string& folder) {
    std::string name, target;
    {
        std::lock_guard lock(FieldLock());
        // The page's references stand for characters; raw, "&#8212;" would name the file.
        name = DecodeHtmlEntities(m_strTitle.Get());
        MakeFileNameFromTitle(name);
        if (name.empty()) {
            // The host goes into a file name too: clean it the same way.
            std::string host(HostLocked());
            MakeFileNameFromTitle(host);
            name = "Untitled page on " + host;
        }
        m_strTitle = name;
        target = LocalPathLocked();
    }
    // A shortcut that cannot be written is left out without a word.
    CreateInternetShortcut(folder.empty() ? shell::GetDesktopFolder() : folder, name, target);
    // Beside it, a page of the same name that forwards to the copy (a symbolic link when the
    // copy lies in the same folder): every Linux file manager opens that in the browser with a
    // double click. Like every alias it never replaces a saved object's file. Without a save
    // folder the copy's path is relative to the current folder, not to the desktop: no alias.
    if (!folder.empty() && name.find('\0') == std::string::npos)
        CreateLocalAlias(JoinLocalPath(folder, name + ".html"), target, true, folder);
}
