#pragma once

#include <string>

class CLink;

// Update events a crawl raises (the hint values the link views receive).
inline constexpr int CrawlReset = 1;
inline constexpr int LinkChanged = 2;
inline constexpr int LinkAdded = 3;
inline constexpr int CrawlEnded = 4;
inline constexpr int CrawlStarted = 5;
inline constexpr int TreeRefresh = 6;

// Message box kinds and answers.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// How the engine reaches the user. The desktop program implements it with queued calls to its
// window, the terminal front end with a locked queue its main loop drains.
class ICrawlSink {
public:
    virtual ~ICrawlSink() = default;

    // Called on any thread, with the engine's notification lock held. Must not block: the
    // event is delivered later, in order, on the interface thread.
    virtual void PostEvent(int event, CLink* link) = 0;

    // A question or message; returns the answer (IDOK, IDYES, IDNO, ...). Called on the
    // interface thread, and on a download thread for its unhandled-error box (which then
    // waits for the answer).
    virtual int MessageBox(const std::string& text, unsigned type) = 0;

    // Asks for a user name and password for the address (401 or 407, proxy set for 407).
    // Called on a download thread, which waits; false when the user cancelled.
    virtual bool PromptPassword(const std::string& url, bool proxy, std::string& user,
                                std::string& password) = 0;
};
