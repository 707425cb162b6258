#pragma once

#include <string>

#include "common/MessageBox.h"

class CLink;

// Update events a crawl raises (the hint values the link views receive).
enum class CrawlEvent {
    CrawlReset = 1,
    LinkChanged = 2,
    LinkAdded = 3,
    CrawlEnded = 4,
    CrawlStarted = 5,
    TreeRefresh = 6,
};

// How the engine reaches the user. The desktop program implements it with queued calls to its
// window, the terminal front end with a locked queue its main loop drains.
class ICrawlSink : public IMessageSink {
public:
    // Called on any thread, with the engine's notification lock held. Must not block: the
    // event is delivered later, in order, on the interface thread.
    virtual void PostEvent(CrawlEvent event, CLink* link) = 0;

    // Asks for a user name and password for the address (401 or 407, proxy set for 407).
    // Called on a download thread, which waits; false when the user cancelled.
    virtual bool PromptPassword(const std::string& url, bool proxy, std::string& user,
                                std::string& password) = 0;

    // Tells the user that versionLine names a newer version ("Sitegarner v%s Available") and
    // points to the home page. Called on a download thread, which waits. True when the user
    // asked for no further notices. A sink with no one to tell says nothing.
    virtual bool ShowNewVersion(const std::string& versionLine, const std::string& homePage) {
        (void)versionLine;
        (void)homePage;
        return false;
    }
};
