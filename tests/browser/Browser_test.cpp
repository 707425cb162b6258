// The copy opened in a real browser: a fixture site served by nginx (a style sheet named with a
// query, a sheet it imports, images named only by style text, image sets, a lazily loaded
// image, a link the server answers 404, a link robots.txt closes) is copied by sitegarner-cli,
// the server is stopped, and headless Chromium opens the copy from its files. Every request it
// makes must succeed, and the page must read as it did online.
//
// With SITEGARNER_SCREENSHOTS set to a folder, the page online and offline are saved there side
// by side (browser-copy.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/filters/CFilter.h"
#include "platform/SettingsStore.h"
#include "settings/Settings.h"
#include "support/HostFolder.h"
#include "support/NginxServer.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// What Chromium reported for one page.
struct CBrowserView {
    std::vector<std::string> m_loaded, m_failed;
    std::map<std::string, std::string> m_facts;  // name -> JSON text
    std::string m_strRaw;
};

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CNginxServer::Available()) << "no nginx on this machine";
        m_strPython = FindOnPath("python3");
        ASSERT_FALSE(m_strPython.empty()) << "no python3 on PATH (scripts/install-deps.sh)";
        ASSERT_FALSE(FindOnPath("chromium").empty())
            << "no chromium on PATH (scripts/install-deps.sh installs it)";
    }

    std::vector<std::string> Environment() const {
        const char* path = std::getenv("PATH");
        return {"HOME=" + m_dir.Path(), "XDG_CONFIG_HOME=" + m_dir / "config",
                "XDG_CACHE_HOME=" + m_dir / "cache", "PATH=" + std::string(path ? path : ""),
                "LANG=C.UTF-8"};
    }

    CBrowserView Open(const std::string& url, const std::string& screenshot) {
        std::vector<std::string> args = {m_strPython, SITEGARNER_BROWSER_DRIVER, "--timeout", "90"};
        if (!screenshot.empty()) {
            args.push_back("--screenshot");
            args.push_back(screenshot);
        }
        args.push_back(url);
        CProcessResult run = RunProcess(args, Environment(), 120);
        EXPECT_EQ(run.m_nExit, 0) << run.m_strErr;
        CBrowserView view;
        view.m_strRaw = run.m_strOut;
        std::istringstream lines(run.m_strOut);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string kind, first;
            fields >> kind >> first;
            std::string rest;
            std::getline(fields, rest);
            if (!rest.empty() && rest[0] == ' ')
                rest.erase(0, 1);
            if (kind == "LOADED")
                view.m_loaded.push_back(first);
            else if (kind == "FAILED")
                view.m_failed.push_back(first + " (" + rest + ")");
            else if (kind == "FACT")
                view.m_facts[first] = rest;
        }
        return view;
    }

    // The store sitegarner-cli reads: the defaults, saving below the temporary folder.
    void WriteSettings(bool followStyles = true) {
        store::SetFolder(m_dir / "config");
        CrawlSettings settings = DefaultSettings();
        settings.m_strSaveDirectory = m_dir / "saved";
        settings.m_bFollowStyles = followStyles;
        CNoFilter root;
        CStoredFilterTree filters(root);
        filters.FromStoredText(std::string());
        SaveSettings(settings, filters);
        store::SetFolder("");
    }

    CTempDir m_dir;
    std::string m_strPython;
};

bool StartsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

TEST_F(BrowserTest, TheCopyLooksAndWorksOfflineAsTheSiteDoesOnline) {
    const std::string www = m_dir / "www";
    fs::copy(SITEGARNER_BROWSER_FIXTURE, www, fs::copy_options::recursive);
    auto server = std::make_unique<CNginxServer>(www);
    ASSERT_TRUE(server->IsRunning()) << server->ErrorText();
    const std::string origin = server->Url("");
    const char* shots = std::getenv("SITEGARNER_SCREENSHOTS");
    const std::string onlineShot = shots ? m_dir / "online.png" : std::string();
    const std::string offlineShot = shots ? m_dir / "offline.png" : std::string();

    // The site itself, for comparison: everything it names loads.
    CBrowserView online = Open(server->Url("/"), onlineShot);
    ASSERT_EQ(online.m_facts["title"], "\"Garden notes\"") << online.m_strRaw;
    for (const std::string& failed : online.m_failed)
        EXPECT_TRUE(StartsWith(failed, origin + "/favicon.ico")) << "online: " << failed;

    WriteSettings();
    CProcessResult copy = RunProcess({SITEGARNER_CLI, server->Url("/")}, Environment(), 120);
    // The fixture's missing page is a failed link: the run completes with status 4.
    ASSERT_EQ(copy.m_nExit, 4) << copy.m_strOut << copy.m_strErr;
    server.reset();  // offline from here on

    const std::string site = m_dir / ("saved/" + HostFolderOf(origin));
    ASSERT_TRUE(fs::is_regular_file(site + "/_static/theme.css_2022.1.css"))
        << "a style sheet named with a query ends in .css";
    const std::string page = site + "/default.html";
    ASSERT_TRUE(fs::is_regular_file(page)) << copy.m_strOut;
    CBrowserView offline = Open("file://" + page, offlineShot);

    // Every request of the copy succeeds, and every one is for a file of the copy.
    EXPECT_TRUE(offline.m_failed.empty()) << "failed requests offline:\n"
                                          << offline.m_strRaw << "\nthe crawl:\n"
                                          << copy.m_strOut;
    for (const std::string& url : offline.m_loaded)
        EXPECT_TRUE(StartsWith(url, "file://" + site + "/") || StartsWith(url, "data:")) << url;
    EXPECT_EQ(offline.m_loaded.size(), online.m_loaded.size()) << "online:\n"
                                                               << online.m_strRaw << "offline:\n"
                                                               << offline.m_strRaw;

    // It reads as it did online: the same styles, the same images, loaded from the copy.
    for (const char* fact : {"title", "sheets", "h1Color", "noteBorder"})
        EXPECT_EQ(offline.m_facts[fact], online.m_facts[fact]) << fact;
    const std::string files = "file://" + site + "/";
    const std::map<std::string, std::string> images = {
        {"headerImage", "url(\\\"" + files + "img/stripes.png\\\")"},
        {"badgeImage", "url(\\\"" + files + "img/badge.png\\\")"},
        {"bannerImage", "url(\\\"" + files + "img/banner.png\\\")"},
    };
    for (const auto& [fact, value] : images)
        EXPECT_EQ(offline.m_facts[fact], Quoted(value)) << fact;
    const std::map<std::string, std::string> shown = {
        {"photo", "img/photo-1x.png"}, {"pictured", "img/wide.png"}, {"lazy", "img/lazy.png"}};
    for (const auto& [fact, file] : shown)
        EXPECT_EQ(offline.m_facts[fact],
                  "{\"loaded\": true, \"src\": " + Quoted(files + file) + "}")
            << fact;

    // Links: a page named with a query opens from the copy; what the copy lacks is online.
    EXPECT_EQ(offline.m_facts["aboutHref"], Quoted(files + "about.html_lang=en.html"));
    EXPECT_TRUE(fs::is_regular_file(site + "/about.html_lang=en.html"));
    EXPECT_EQ(offline.m_facts["missingHref"], Quoted(origin + "/missing.html"))
        << "a page the server answered 404 is left online";
    EXPECT_EQ(offline.m_facts["closedHref"], Quoted(origin + "/private/secret.html"))
        << "a page robots.txt closes is left online";
    EXPECT_FALSE(fs::exists(site + "/private"));

    if (shots) {
        fs::create_directories(shots);
        CProcessResult composed =
            RunProcess({m_strPython, SITEGARNER_BROWSER_DRIVER, "--compose", onlineShot,
                        offlineShot, std::string(shots) + "/browser-copy.png"},
                       Environment(), 120);
        EXPECT_EQ(composed.m_nExit, 0) << composed.m_strErr;
    }
}

// The check can fail: without the styles setting the copy lacks what only style text, image
// sets and lazy loading name, and the browser says so.
TEST_F(BrowserTest, WithoutFollowingStylesTheBrowserMissesWhatOnlyTheyName) {
    const std::string www = m_dir / "www";
    fs::copy(SITEGARNER_BROWSER_FIXTURE, www, fs::copy_options::recursive);
    auto server = std::make_unique<CNginxServer>(www);
    ASSERT_TRUE(server->IsRunning()) << server->ErrorText();
    const std::string origin = server->Url("");
    WriteSettings(false);
    CProcessResult copy = RunProcess({SITEGARNER_CLI, server->Url("/")}, Environment(), 120);
    ASSERT_EQ(copy.m_nExit, 4) << copy.m_strOut << copy.m_strErr;
    server.reset();

    const std::string site = m_dir / ("saved/" + HostFolderOf(origin));
    CBrowserView offline = Open("file://" + site + "/default.html", std::string());
    std::vector<std::string> failedFiles;
    for (const std::string& failed : offline.m_failed)
        failedFiles.push_back(failed.substr(0, failed.find(' ')));
    std::sort(failedFiles.begin(), failedFiles.end());
    const std::string files = "file://" + site + "/";
    EXPECT_EQ(failedFiles,
              (std::vector<std::string>{files + "_static/base.css", files + "img/badge.png",
                                        files + "img/banner.png", files + "img/lazy.png",
                                        files + "img/stripes.png", files + "img/wide.png"}))
        << offline.m_strRaw;
}

}  // namespace
