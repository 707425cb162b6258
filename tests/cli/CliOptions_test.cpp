// The terminal program's options, errors, exit statuses and display, run as a user runs it.
#include <signal.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/CliRunner.h"
#include "engine/filters/CFilter.h"
#include "platform/SettingsStore.h"
#include "settings/Settings.h"
#include "support/FixtureServer.h"
#include "support/HostFolder.h"
#include "support/TempDir.h"

namespace {

// Counts occurrences of part in text. The search resumes one character after each hit, so
// overlapping occurrences count separately: "aa" is found twice in "aaa".
std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t pos = text.find(part); pos != std::string::npos;
         pos = text.find(part, pos + 1))
        ++n;
    return n;
}

// Splits text at each newline and leaves the newline out of the piece. Text after the last newline
// is dropped, so "a\nb" gives the single line "a", while an empty line in the middle is kept as an
// empty string.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Wraps body in a small HTML page answered with status 200. What a test passes, titles and links
// included, lands inside the body element.
CFixtureReply Page(const std::string& body) {
    return CFixtureReply(200, "<html><body>" + body + "</body></html>");
}

// Unlike the other tests here, this one writes no settings before the first run, so the values
// compared are the program's own defaults, such as a save folder below the test's folder.
TEST(CliOptions, HelpListsEveryOptionOnOneLineWithItsDefault) {
    CTempDir dir;
    CRun help = RunCli(dir, {"--help"});
    EXPECT_EQ(help.m_nExit, 0);
    EXPECT_EQ(help.m_strErr, "");
    // option is the text that must stand in the option column of the help; text is what the same
    // line must also hold. An empty text matches any line, so for such a row just the presence of
    // the option is checked.
    struct Row {
        std::string option, text;
    };
    const std::vector<Row> rows = {
        {"--save-folder=DIR", "(default: \"" + dir.Path() + "/Garned Sites\")"},
        {"--threads=N", "(default: 2)"},
        {"--time-limit=TIME", "(default: none)"},
        {"--wait=SECONDS", "(default: 0)"},
        {"--user-agent=TEXT", "(default: \"Sitegarner ["},
        {"--log-file=FILE", "(default: none)"},
        {"--url-log", "(default: off)"},
        {"--resume", "(default: on)"},
        {"--no-resume", ""},
        {"--info", "(default: off)"},
        {"--quiet", "(default: off)"},
        {"--status", "(default: off)"},
        {"--save-settings", "(default: off)"},
        {"--save-profile=FILE", ""},
        {"-l, --level=N", "(default: the tree's)"},
        {"-A, --accept=LIST", "(default: all)"},
        {"-R, --reject=LIST", "(default: none)"},
        {"--include=WORDS", "(default: all)"},
        {"--exclude=WORDS", "(default: none)"},
        {"-np, --no-parent", "(default: off)"},
        {"-H, --span-hosts", "(default: off)"},
        {"-D, --domains=LIST", "(default: all)"},
        {"--show-filter", "(default: off)"},
        {"--test-filter=URL", "(default: none)"},
        {"--list-saved", "(default: off)"},
        {"--offline", "(default: off)"},
        {"--cache", "(default: off)"},
        {"--limit-rate=RATE", "(default: no limit)"},
        {"--header=TEXT", "(default: none)"},
        {"--version", ""},
    };
    std::vector<std::string> lines = Lines(help.m_strOut);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.option);
        int found = 0;
        // A line counts for an option when it is indented by two spaces and the option starts
        // before column 30, so a mention further right in another option's description is not
        // taken. The space added to the option stops a longer name with the same beginning from
        // matching. When nothing is found, npos is far above 30 and the line is passed over.
        for (const std::string& line : lines)
            if (line.compare(0, 2, "  ") == 0 && line.find(row.option + " ") < 30) {
                ++found;
                EXPECT_NE(line.find(row.text), std::string::npos) << line;
            }
        // Zero would mean an option missing from the help, two an option listed twice or spread
        // over several entries.
        EXPECT_EQ(found, 1);
    }
    for (const char* status : {"  0  ", "  1  ", "  2  ", "  4  "})
        EXPECT_NE(help.m_strOut.find(status), std::string::npos) << status;

    // The version is compared as a whole, so this expectation has to change together with the
    // version number.
    CRun version = RunCli(dir, {"--version"});
    EXPECT_EQ(version.m_nExit, 0);
    EXPECT_EQ(version.m_strOut, "sitegarner-cli (Sitegarner) 8.0.1.0\n");
}

TEST(CliOptions, AWrongOptionOrValueIsOneLineAndStartsNothing) {
    CTempDir dir;
    WriteSettings(dir);
    CFixtureServer server;
    // Any path would get a good answer, so a run that started in spite of its wrong argument would
    // have something to fetch and would show up in the request count at the end.
    server.SetCatchAll([](const CFixtureRequest&) { return Page(""); });
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // The values sit just outside the accepted ranges where there is one: 0 and 31 for threads, 60
    // for a wait that ends at 59. 999h is well formed but comes to 3,596,400 seconds, above the
    // limit of 2,000,000. The line break in the user agent would otherwise end that header and
    // begin a Cookie header of its own.
    const std::vector<Case> cases = {
        {{"--treads", "3"}, "unknown option '--treads'; did you mean '--threads'? (see --help)"},
        {{"--colour"}, "unknown option '--colour' (see --help)"},
        {{"-Q"}, "unknown option '-Q' (see --help)"},
        {{"--threads=0"}, "--threads wants a whole number from 1 to 30, not '0'"},
        {{"--threads=31"}, "--threads wants a whole number from 1 to 30, not '31'"},
        {{"--threads=two"}, "--threads wants a whole number from 1 to 30, not 'two'"},
        {{"--wait=60"}, "--wait wants a whole number of seconds from 0 to 59, not '60'"},
        {{"--time-limit=5x"},
         "--time-limit wants seconds (or a number with s, m or h) up to "
         "2000000 seconds, not '5x'"},
        {{"--time-limit=999h"},
         "--time-limit wants seconds (or a number with s, m or h) up to "
         "2000000 seconds, not '999h'"},
        {{"--quiet=yes"}, "option '--quiet' takes no value"},
        {{"--user-agent=a\r\nCookie: x"}, "--user-agent must not hold control characters"},
        {{"--save-profile=p.garn", "http://a.example/", "http://b.example/"},
         "--save-profile saves one address or profile; 2 were given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::vector<std::string> args = c.args;
        // The profile case already carries its two addresses. A third one would change the number
        // in the expected message, which says that 2 were given.
        if (args.front() != "--save-profile=p.garn")
            args.push_back(server.Url("/"));
        CRun run = RunCli(dir, args);
        EXPECT_EQ(run.m_nExit, 2);
        // Comparing the whole error stream, not searching it, is what proves that the message is a
        // single line with nothing before or after it.
        EXPECT_EQ(run.m_strErr, "sitegarner-cli: " + c.error + "\n");
        EXPECT_EQ(run.m_strOut, "");
    }
    // The option wanting a value is the last word.
    CRun last = RunCli(dir, {server.Url("/"), "--threads"});
    EXPECT_EQ(last.m_nExit, 2);
    EXPECT_EQ(last.m_strErr, "sitegarner-cli: option '--threads' needs a value (N)\n");
    // The count covers all the runs above, since the records are not cleared in between.
    EXPECT_EQ(server.Requests().size(), 0u);
}

// Names that cannot be run are refused before any download, each with a message that repeats the
// name as it was typed. The cases differ in how far they get: a file of the wrong kind, a file
// without addresses, a folder, a name that does not exist, and an address with another scheme.
TEST(CliOptions, NamesThatExistMustBeProfilesOrBatchFiles) {
    CTempDir dir;
    WriteSettings(dir);
    // The length is given because the bytes include zeros; without it the string would end at the
    // first one, after 8 bytes instead of 16.
    WriteFileBytes(dir / "image.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
    // Blank lines hold no address, so this text file does not pass as a batch file.
    WriteFileBytes(dir / "empty.txt", "\n\n");
    struct Case {
        std::string name, error;
    };
    const std::vector<Case> cases = {
        {"image.png", "image.png is neither a Sitegarner profile nor a batch file of addresses"},
        {"empty.txt", "empty.txt is neither a Sitegarner profile nor a batch file of addresses"},
        {dir.Path(), dir.Path() + " is neither a Sitegarner profile nor a batch file of addresses"},
        {"missing.garn", "cannot open missing.garn: No such file or directory"},
        {"ftp://127.0.0.1/", "ftp://127.0.0.1/ is not an http or https address."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRun run = RunCli(dir, {c.name});
        EXPECT_EQ(run.m_nExit, 2);
        EXPECT_EQ(run.m_strErr, "sitegarner-cli: " + c.error + "\n");
    }
}

// Three kinds of run are compared through the settings file: options alone, options with the
// switch that saves them, and that switch without an address. They share one folder, so each later
// step builds on what the earlier ones stored.
TEST(CliOptions, OptionsSetThisRunOnlyUnlessSaved) {
    CTempDir dir;
    WriteSettings(dir);
    CFixtureServer server;
    server.SetReply("/", Page("<a href=\"a.html\">a</a>"));
    server.SetReply("/a.html", Page(""));
    // Kept byte for byte, so that any rewrite of the settings file by the first run shows, even
    // one that changes a single value.
    const std::string stored = ReadFileBytes(SettingsFile(dir));

    // The options are given in different spellings on purpose: value as the next word (-P,
    // --log-file), after an equals sign (--threads) and joined to the short option (-U).
    CRun run = RunCli(dir, {"-P", "elsewhere", "--threads=1", "-UTester/1.0", "--no-resume",
                            "--log-file", "run.log", server.Url("/")});
    EXPECT_EQ(run.m_nExit, 0) << run.m_strOut << run.m_strErr;
    const std::string host = HostFolderOf(server.Url(""));
    EXPECT_TRUE(FileExists(dir / ("elsewhere/" + host + "/a.html")))
        << "relative to the folder run in";
    EXPECT_FALSE(FileExists(dir / ("saved/" + host + "/a.html")));
    // Without this check the loop below would pass on an empty list and prove nothing about the
    // user agent.
    ASSERT_FALSE(server.Requests().empty());
    // The request for robots.txt is left out of the check; the pages themselves must carry the
    // name given with -U.
    for (const CFixtureRequest& request : server.Requests())
        if (request.m_strPath != "/robots.txt") {
            EXPECT_EQ(request.Header("User-Agent"), "Tester/1.0") << request.m_strPath;
        }
    EXPECT_NE(ReadFileBytes(dir / "run.log").find("Download complete"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(SettingsFile(dir)), stored) << "the stored settings stay";

    CRun save = RunCli(dir, {"--save-settings", "-P", "kept", "--time-limit=15m", server.Url("/")});
    EXPECT_EQ(save.m_nExit, 0) << save.m_strOut << save.m_strErr;
    // The test reads the settings in its own process, so its store has to point at the folder the
    // program used. It is set back with an empty name right after loading, so that later code in
    // this process does not go on using this test's folder.
    store::SetFolder(dir / "config");
    CrawlSettings settings;
    // LoadSettings fills a filter tree along with the settings, so one is supplied here; its
    // contents are not checked.
    CNoFilter root;
    CStoredFilterTree filters(root);
    EXPECT_TRUE(LoadSettings(settings, filters, nullptr));
    store::SetFolder("");
    // The folder was given as the relative name "kept" but is stored as a full path, so a later
    // run from another folder saves to the same place.
    EXPECT_EQ(settings.m_strSaveDirectory, dir / "kept");
    // 15m is stored in seconds: 15 times 60 is 900. The limit takes effect through a flag of its
    // own, which has to be stored with it.
    EXPECT_EQ(settings.m_nMaxTotalTime, 900);
    EXPECT_TRUE(settings.TestFlag(FLAG_MAX_TIME));
    EXPECT_EQ(settings.m_nThreads, 2) << "what no option changed stays as stored";
    // The flag for a stopping run belongs to the run and must not reach the stored settings.
    EXPECT_FALSE(settings.TestFlag(FLAG_STOPPING));

    // Alone, the switch stores the settings and ends: nothing is fetched.
    const std::size_t requests = server.Requests().size();
    CRun alone = RunCli(dir, {"--save-settings", "--threads=7"});
    EXPECT_EQ(alone.m_nExit, 0) << alone.m_strErr;
    EXPECT_EQ(server.Requests().size(), requests);
    store::SetFolder(dir / "config");
    EXPECT_TRUE(LoadSettings(settings, filters, nullptr));
    store::SetFolder("");
    EXPECT_EQ(settings.m_nThreads, 7);
    // Saving one option leaves the earlier saved ones alone: the folder from the run before is
    // still there beside the new thread count.
    EXPECT_EQ(settings.m_strSaveDirectory, dir / "kept");
}

// The page links one picture and one page, and the filter lets the picture through. The root page
// is still fetched, or the picture's link would never be found.
TEST(CliOptions, AFilterTreeForOneRunSaysWhyEachLinkWasRefused) {
    CTempDir dir;
    WriteSettings(dir);
    CFixtureServer server;
    server.SetReply("/", Page("<a href=\"a.html\">a</a><img src=\"pic.gif\">"));
    server.SetReply("/a.html", Page(""));
    CFixtureReply gif(200, "GIF89a");
    gif.m_strContentType = "image/gif";
    server.SetReply("/pic.gif", gif);
    const std::string stored = ReadFileBytes(SettingsFile(dir));

    CRun run = RunCli(dir, {"--info", "--filter={8;0;.gif}", server.Url("/")});
    EXPECT_EQ(run.m_nExit, 0) << run.m_strOut << run.m_strErr;
    EXPECT_EQ(server.RequestCount("/pic.gif"), 1u);
    EXPECT_EQ(server.RequestCount("/a.html"), 0u);
    // The check ends at the prefix, so the wording of the reason that follows is free to change.
    EXPECT_NE(run.m_strOut.find("Skipping " + server.Url("/a.html") + " - Filtered: "),
              std::string::npos)
        << run.m_strOut;
    EXPECT_EQ(ReadFileBytes(SettingsFile(dir)), stored) << "the stored tree stays";

    // The closing brace is missing. A tree that cannot be read is a usage error with status 2, not
    // a run without a filter.
    CRun bad = RunCli(dir, {"--filter={8;0;.gif", server.Url("/")});
    EXPECT_EQ(bad.m_nExit, 2);
    EXPECT_NE(bad.m_strErr.find("--filter: "), std::string::npos) << bad.m_strErr;
}

TEST(CliOptions, SavedFiltersAreImportedExportedAndChosenByName) {
    CTempDir dir;
    WriteSettings(dir);
    CFixtureServer server;
    server.SetReply("/", Page("<a href=\"a.html\">a</a><img src=\"pic.gif\">"));
    // Both links would be answered, so the request counts below depend on the filter alone.
    server.SetCatchAll([](const CFixtureRequest&) { return Page(""); });
    // One filter per line, as name=tree. The export further down must give back these same lines.
    WriteFileBytes(dir / "filters.txt", "pictures={8;0;.gif}\nshallow={6;2;1}\n");

    CRun imported = RunCli(dir, {"--import-filters", dir / "filters.txt"});
    EXPECT_EQ(imported.m_nExit, 0) << imported.m_strErr;
    EXPECT_NE(imported.m_strOut.find("Imported 2 saved filters"), std::string::npos)
        << imported.m_strOut;

    // This is a new process, so the name can be found only if the import stored it on disk.
    CRun run = RunCli(dir, {"--saved-filter=pictures", server.Url("/")});
    EXPECT_EQ(run.m_nExit, 0) << run.m_strOut << run.m_strErr;
    EXPECT_EQ(server.RequestCount("/pic.gif"), 1u);
    EXPECT_EQ(server.RequestCount("/a.html"), 0u);

    CRun exported = RunCli(dir, {"--export-filters", dir / "out.txt"});
    EXPECT_EQ(exported.m_nExit, 0) << exported.m_strErr;
    std::string out = ReadFileBytes(dir / "out.txt");
    // Each line is searched for separately, so the order of the exported filters is left open.
    EXPECT_NE(out.find("pictures={8;0;.gif}\n"), std::string::npos) << out;
    EXPECT_NE(out.find("shallow={6;2;1}\n"), std::string::npos) << out;

    CRun missing = RunCli(dir, {"--saved-filter=nothing", server.Url("/")});
    EXPECT_EQ(missing.m_nExit, 2);
    EXPECT_EQ(missing.m_strErr, "sitegarner-cli: There is no saved filter named 'nothing'.\n");
}

// The two linked files lie on either side of the limit of 10: one holds 100 kB, the other 1 kB.
// The small one shows that a refused object does not end the run.
TEST(CliOptions, ALargestObjectSizeFailsWhatIsLargerUnsaved) {
    CTempDir dir;
    WriteSettings(dir);
    CFixtureServer server;
    server.SetReply("/", Page("<a href=\"big.bin\">big</a><a href=\"small.bin\">small</a>"));
    CFixtureReply big(200, std::string(100 * 1024, 'x'));
    big.m_strContentType = "application/octet-stream";
    server.SetReply("/big.bin", big);
    CFixtureReply small(200, std::string(1024, 'y'));
    small.m_strContentType = "application/octet-stream";
    server.SetReply("/small.bin", small);

    CRun run = RunCli(dir, {"--max-object-size=10", server.Url("/")});
    // An object over the limit counts as a failed link, hence 4, the same status as for a missing
    // page.
    EXPECT_EQ(run.m_nExit, 4) << run.m_strOut << run.m_strErr;
    EXPECT_NE(run.m_strErr.find("larger than the maximum object size"), std::string::npos)
        << run.m_strErr;
    const std::string host = HostFolderOf(server.Url(""));
    EXPECT_FALSE(FileExists(dir / ("saved/" + host + "/big.bin")));
    EXPECT_TRUE(FileExists(dir / ("saved/" + host + "/small.bin")));

    CRun bad = RunCli(dir, {"--max-object-size=lots", server.Url("/")});
    EXPECT_EQ(bad.m_nExit, 2);
}

// Status 0 stands for a complete run, 4 for one that ended with failures, 1 for one that was
// aborted and 2 for arguments that were refused. A root page answered with 404 gives 4, since the
// server did answer, while a server that cannot be reached gives 1.
TEST(CliOptions, TheExitStatusTellsHowTheRunEnded) {
    CTempDir dir;
    WriteSettings(dir);
    CFixtureServer server;
    server.SetReply("/good/", Page("<a href=\"a.html\">a</a>"));
    server.SetReply("/good/a.html", Page(""));
    server.SetReply("/missing/", CFixtureReply(404, "gone"));
    server.SetReply("/broken/", Page("<a href=\"gone.html\">a</a>"));
    // Each slow page holds back its answer for 1.5 seconds. With one thread and a limit of 1
    // second, the time runs out while the first of them is still awaited.
    CFixtureReply slow = Page("<a href=\"b.html\">b</a>");
    slow.m_nHeadDelayMs = 1500;
    server.SetReply("/slow/", Page("<a href=\"1.html\">1</a><a href=\"2.html\">2</a>"));
    server.SetReply("/slow/1.html", slow);
    server.SetReply("/slow/2.html", slow);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit;
        std::string says;
        // Left empty where no warning is named: searching for an empty string succeeds at once, so
        // the check on the error stream then passes whatever was printed. The empty text of the
        // bad address works the same way for the output.
        std::string warns = "";  // on the error stream
    };
    const std::vector<Case> cases = {
        {"complete", {server.Url("/good/")}, 0, "Download complete"},
        {"root page answered 404", {server.Url("/missing/")}, 4, "1 failed"},
        {"a link failed", {server.Url("/broken/")}, 4, "1 failed"},
        {"unreachable server",
         {"http://127.0.0.1:1/"},
         1,
         "Download aborted.",
         "Error downloading http://127.0.0.1:1/"},
        // Cut short by the time limit is not complete.
        {"time limit",
         {"--threads=1", "--time-limit=1", server.Url("/slow/")},
         1,
         "Download aborted.",
         "Time limit exceeded."},
        {"bad address", {"ftp://127.0.0.1/"}, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRun run = RunCli(dir, c.args);
        EXPECT_EQ(run.m_nExit, c.exit) << run.m_strOut << run.m_strErr;
        EXPECT_NE(run.m_strOut.find(c.says), std::string::npos) << run.m_strOut;
        EXPECT_NE(run.m_strErr.find(c.warns), std::string::npos) << run.m_strErr;
        // Finding the abort message does not rule out that the run also claimed success, so its
        // absence is checked separately.
        if (c.exit == 1) {
            EXPECT_EQ(run.m_strOut.find("Download complete"), std::string::npos) << run.m_strOut;
        }
    }
}

TEST(CliOptions, TheEndSaysHowLongTheRunTookAndWhereTheCopyOpens) {
    CTempDir dir;
    WriteSettings(dir);
    CFixtureServer server;
    server.SetReply("/", Page("<title>Welcome &#8212; Docs &amp; more</title>"));
    CRun run = RunCli(dir, {server.Url("/")});
    EXPECT_EQ(run.m_nExit, 0) << run.m_strOut << run.m_strErr;
    EXPECT_NE(run.m_strOut.find("Total time: "), std::string::npos) << run.m_strOut;
    // The folder name comes from FileUrlFolder, because it is compared inside a URL here; the
    // tests that look on disk use HostFolderOf. The newline at the end makes sure nothing follows
    // the address on its line.
    EXPECT_NE(
        run.m_strOut.find("The copy of " + server.Url("/") + " opens at file://" + dir.Path() +
                          "/saved/" + FileUrlFolder(server.Url("")) + "/default.html\n"),
        std::string::npos)
        << run.m_strOut;
    // Reference 8212 is U+2014, the long dash, whose UTF-8 bytes are E2 80 94; &amp; becomes a
    // plain ampersand.
    EXPECT_TRUE(FileExists(dir / "saved/Welcome \xE2\x80\x94 Docs & more.url"))
        << "the title's references are characters in the shortcut's name";

    CRun quiet = RunCli(dir, {"--quiet", server.Url("/")});
    EXPECT_EQ(quiet.m_nExit, 0);
    EXPECT_EQ(quiet.m_strOut, "");
}

TEST(CliOptions, ATerminalGetsThreadLinesAndTotalsRedrawnInPlace) {
    CTempDir dir;
    WriteSettings(dir);
    CFixtureServer server;
    CFixtureReply slow = Page("");
    // The delay keeps a thread waiting for 700 ms, long enough for its line to be drawn while it
    // is at work.
    slow.m_nHeadDelayMs = 700;
    server.SetReply("/", Page("<a href=\"a.html\">a</a>"));
    server.SetReply("/a.html", slow);

    CRunOptions terminal;
    terminal.m_nTerminalColumns = 100;
    CRun run = RunCli(dir, {server.Url("/")}, terminal);
    EXPECT_EQ(run.m_nExit, 0) << run.m_strOut;
    EXPECT_NE(run.m_strOut.find("pending, "), std::string::npos) << run.m_strOut;
    EXPECT_NE(run.m_strOut.find(" complete, 0 failed, 0 unchanged; "), std::string::npos);
    // The sequence moves the cursor up one line and then erases that line, which is how the
    // earlier display is overwritten.
    EXPECT_NE(run.m_strOut.find("\033[1A\033[2K"), std::string::npos) << "redrawn in place";
    EXPECT_NE(run.m_strOut.find("1: "), std::string::npos) << "a thread's line";

    // The same address without a terminal: no totals line and no escape character at all, so
    // redirected output stays plain text.
    CRun plain = RunCli(dir, {server.Url("/")});
    EXPECT_EQ(plain.m_strOut.find("pending, "), std::string::npos) << plain.m_strOut;
    EXPECT_EQ(plain.m_strOut.find('\033'), std::string::npos);
}

TEST(CliOptions, SeveralNamesRunAsOneBatchAndCtrlCEndsIt) {
    CTempDir dir;
    WriteSettings(dir);
    CFixtureServer server;
    server.SetCatchAll([](const CFixtureRequest&) { return Page(""); });
    // The batch file sits between two addresses on the command line, so names of both kinds are
    // mixed in one run.
    WriteFileBytes(dir / "list.txt", server.Url("/two") + "\n" + server.Url("/three") + "\n");
    CRun run = RunCli(dir, {server.Url("/one"), "list.txt", server.Url("/four")});
    EXPECT_EQ(run.m_nExit, 0) << run.m_strOut << run.m_strErr;
    for (const char* path : {"/one", "/two", "/three", "/four"})
        EXPECT_EQ(server.RequestCount(path), 1u) << path;
    // One closing message for all four addresses shows that they ran as a single batch, while the
    // place of the copy is told for each address.
    EXPECT_EQ(CountOf(run.m_strOut, "Download complete"), 1u) << run.m_strOut;
    EXPECT_EQ(CountOf(run.m_strOut, " opens at file://"), 4u) << run.m_strOut;

    CFixtureServer slowServer;
    CFixtureReply slow = Page("");
    // The answer takes 2 seconds, so the signal arrives while the first address is still being
    // fetched and the second has not begun.
    slow.m_nHeadDelayMs = 2000;
    slowServer.SetCatchAll([&](const CFixtureRequest&) { return slow; });
    CRunOptions interrupt;
    bool sent = false;
    interrupt.m_onOutput = [&](pid_t pid, const std::string& out) {
        // The flag makes sure the signal goes out once, however often the callback runs. Waiting
        // for the start message means the download is under way by then.
        if (!sent && out.find("Starting download at") != std::string::npos) {
            sent = true;
            kill(pid, SIGINT);
        }
    };
    CRun stopped = RunCli(dir, {slowServer.Url("/first"), slowServer.Url("/second")}, interrupt);
    // An exit status of 1 together with the abort message shows that the program handles the
    // signal and ends in its normal way instead of being killed by it.
    EXPECT_EQ(stopped.m_nExit, 1) << stopped.m_strOut << stopped.m_strErr;
    EXPECT_NE(stopped.m_strOut.find("Download aborted."), std::string::npos);
    EXPECT_EQ(slowServer.RequestCount("/second"), 0u) << "the batch run ends";
}

}  // namespace

namespace {

// An imported cookies.txt and the root server's sitemap, from the command line; the cookies
// that outlive the run are kept in the user's data folder.
TEST(CliOptions, CookiesCanBeLoadedAndSitemapsRead) {
    CTempDir dir;
    WriteSettings(dir);
    CFixtureServer server;
    server.SetReply("/", Page("<a href=\"a.html\">a</a>"));
    server.SetReply("/a.html", Page(""));
    // The sitemap alone names hidden.html; the root page does not link it, so a request for it
    // proves that the sitemap was read.
    server.SetReply("/sitemap.xml",
                    CFixtureReply(200, "<urlset><url><loc>" + server.Url("/hidden.html") +
                                           "</loc></url></urlset>"));
    server.SetReply("/hidden.html", Page("hidden"));
    // The tab-separated fields are domain, whether subdomains count, path, whether HTTPS is
    // required, expiry, name and value. The expiry is in Unix seconds and falls in the year 2096,
    // so the cookie outlives the run and has to be kept. Path "/" and no need for HTTPS make it
    // fit all requests to this server.
    WriteFileBytes(dir / "cookies.txt", "127.0.0.1\tFALSE\t/\tFALSE\t4000000000\tlogin\tt0ken\n");

    CRun run = RunCli(dir, {"--load-cookies=cookies.txt", "--sitemaps", server.Url("/")});
    EXPECT_EQ(run.m_nExit, 0) << run.m_strOut << run.m_strErr;
    EXPECT_EQ(server.RequestCount("/hidden.html"), 1u);
    for (const CFixtureRequest& request : server.Requests())
        EXPECT_EQ(request.Header("Cookie"), "login=t0ken") << request.m_strTarget;
    // The cookie's value may reach the server and the cookie file, but neither output stream may
    // show it.
    EXPECT_EQ((run.m_strOut + run.m_strErr).find("t0ken"), std::string::npos);
    EXPECT_NE(ReadFileBytes(dir / ".local/share/Quillfen/Sitegarner/cookies.txt").find("t0ken"),
              std::string::npos);

    // Off by default: the next run asks for no sitemap.
    server.ClearRecords();
    CRun plain = RunCli(dir, {server.Url("/")});
    EXPECT_EQ(plain.m_nExit, 0) << plain.m_strOut << plain.m_strErr;
    EXPECT_EQ(server.RequestCount("/sitemap.xml"), 0u);

    // A cookie file that cannot be found stops the run as a wrong argument, and the message names
    // the option at fault.
    CRun missing = RunCli(dir, {"--load-cookies=nowhere.txt", server.Url("/")});
    EXPECT_EQ(missing.m_nExit, 2);
    EXPECT_NE(missing.m_strErr.find("--load-cookies"), std::string::npos) << missing.m_strErr;
}

}  // namespace
