#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/CSitegarnerDoc.h"
#include "support/NginxServer.h"
#include "support/RecordingSink.h"
#include "support/TempDir.h"

// A site folder served by a private nginx, and crawls of it run as the program runs them: a
// fresh document and engine at their defaults with the default filter tree, a recording sink, a
// document that starts the crawl, a bounded wait for its end, the threads joined, the document's
// finish.
//
// Thread rules: none shared; one test owns it, on the test's thread.
class CSiteCrawl {
public:
    CSiteCrawl();
    ~CSiteCrawl();

    // The folder nginx serves; write files into it before or after Serve.
    const std::string& Www() const { return m_strWww; }
    // Starts nginx with these server directives; false (with ErrorText) when it did not start.
    bool Serve(const std::string& serverDirectives = {});
    CNginxServer& Server() { return *m_pServer; }
    std::string Url(const std::string& path) const { return m_pServer->Url(path); }

    // Crawls from the address with that many download threads, saving below saveFolder. False
    // when the crawl did not start or did not end within the budget (it is stopped then).
    bool Crawl(const std::string& address, const std::string& saveFolder, int threads,
               std::chrono::seconds budget = std::chrono::seconds(240));
    // Settings changes made to every later crawl's fresh engine before it starts.
    void Configure(std::function<void(CCrawlEngine&)> configure) {
        m_configure = std::move(configure);
    }
    // Whether later crawls keep a crawl index (on unless turned off).
    void SetIndexEnabled(bool enabled) { m_bIndex = enabled; }
    // What the last crawl logged.
    const std::string& Log() const { return m_strLog; }
    CSitegarnerDoc& Doc() { return *m_pDoc; }
    // A fresh save folder below this object's temporary folder.
    std::string NewSaveFolder(const std::string& name) const { return m_dir / name; }

private:
    CTempDir m_dir;
    std::string m_strWww;
    std::unique_ptr<CNginxServer> m_pServer;
    // Declared before the document, which posts to it until it is gone.
    std::unique_ptr<CRecordingSink> m_pSink;
    std::unique_ptr<CSitegarnerDoc> m_pDoc;
    std::string m_strLog;
    std::function<void(CCrawlEngine&)> m_configure;
    bool m_bIndex = true;
};

// Every regular file below folder, by its name relative to folder, with its bytes.
std::map<std::string, std::string> ReadTree(const std::string& folder);
// FNV-1a, for naming contents in failure messages.
std::string HashText(const std::string& bytes);
