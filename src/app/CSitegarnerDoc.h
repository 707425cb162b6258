#pragma once

#include <string>

#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "engine/ICrawlSink.h"

// The document: owns the crawl engine of the program run and the root link of the current
// profile, which owns the whole link tree, and drives the crawls. Lives on the interface
// thread; every member here is called there.
class CSitegarnerDoc {
public:
    CSitegarnerDoc();
    // Joins the download threads and empties the engine's tables, which point into the tree,
    // before the tree goes.
    ~CSitegarnerDoc();
    CSitegarnerDoc(const CSitegarnerDoc&) = delete;
    CSitegarnerDoc& operator=(const CSitegarnerDoc&) = delete;

    // The engine that runs this document's crawls, and the root of its link tree.
    CCrawlEngine& Engine() { return m_engine; }
    CLink& Root() { return m_root; }

    // Clears the crawl and gives the profile a new root address; with ask set, asks first
    // unless the root is still empty. False, with nothing changed, when the address is no http
    // or https address, the user said no, or a crawl is running.
    bool NewCrawl(const std::string& address, bool ask);
    // Go: starts (or resumes) a crawl of the address; true when this call started one.
    bool StartCrawl(const std::string& address);
    void StopCrawl();
    // The close check: true when the document may close (a running crawl is stopped first
    // when the user agrees).
    bool CanClose();
    void UpdateTitle();

    // Delivery of an update event on the interface thread.
    void OnUpdate(CrawlEvent event, CLink* link);
    // The finishing step when the last download thread ended. Returns true when another
    // crawl (the next batch entry) was started.
    bool OnCrawlEnded();

    const std::string& GetTitle() const { return m_strTitle; }
    bool IsDownloading() const { return m_bDownloading; }
    // The program runs from its command line with the quit switch: the end of the work asks
    // it to quit.
    void SetQuitWhenDone(bool quit) { m_bQuitWhenDone = quit; }
    bool IsQuitRequested() const { return m_bQuitRequested; }
    // Whether the last crawl that ended had been stopped ("Download aborted.").
    bool WasLastAborted() const { return m_bLastAborted; }

private:
    // Declared first: the root and its tree go before the engine.
    CCrawlEngine m_engine;
    CLink m_root{m_engine};
    bool m_bDownloading = false;
    bool m_bQuitWhenDone = false;
    bool m_bQuitRequested = false;
    bool m_bLastAborted = false;
    std::string m_strTitle;
};
