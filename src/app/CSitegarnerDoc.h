#pragma once

#include <string>

class CCrawlEngine;

#include "engine/CLink.h"
#include "engine/ICrawlSink.h"

// The document: owns the root link of the current profile and drives the crawl engine.
// Lives on the interface thread; every member here is called there.
class CSitegarnerDoc {
public:
    CSitegarnerDoc();
    ~CSitegarnerDoc();

    // Clears the crawl and gives the profile a new root address; with ask set, asks first
    // unless the root is still empty. False when the address is no http or https address or
    // the user said no.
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
    // The engine that runs this document's crawls.
    CCrawlEngine& Engine();
    bool IsDownloading() const { return m_bDownloading; }

    CLink m_root;
    bool m_bDownloading = false;
    // Set when the program runs from its command line with the quit switch.
    bool m_bQuitWhenDone = false;
    bool m_bQuitRequested = false;
    // Whether the last crawl that ended had been stopped ("Download aborted.").
    bool m_bLastAborted = false;

private:
    std::string m_strTitle;
};
