#include "common/Log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        GetLogQueue().Clear();
        SetShowInformation(true);
    }
    void TearDown() override {
        CloseLogFile();
        CloseUrlLog();
        GetLogQueue().Clear();
        SetShowInformation(true);
    }

    static std::vector<std::string> TakeQueue() {
        std::vector<std::string> entries;
        for (std::string entry; GetLogQueue().PopFront(entry);)
            entries.push_back(entry);
        return entries;
    }

    // The texts of the log file's lines, each checked for its "<date and time>: " prefix.
    std::vector<std::string> FileTexts(const std::string& path) {
        std::vector<std::string> texts;
        for (const std::string& line : SplitLines(ReadFileBytes(path))) {
            std::size_t colon = line.find(": ");
            EXPECT_NE(colon, std::string::npos) << line;
            if (colon == std::string::npos)
                continue;
            std::string stamp = line.substr(0, colon);
            EXPECT_NE(stamp.find_first_of("0123456789"), std::string::npos) << line;
            texts.push_back(line.substr(colon + 2));
        }
        return texts;
    }

    CTempDir m_dir;
};

TEST_F(LogTest, MessagesReachTheQueueAndTheFile) {
    ASSERT_TRUE(OpenLogFile(m_dir / "run.log"));
    EXPECT_TRUE(IsLogFileOpen());
    LogMessage("Download complete");
    // The file receives the text unchanged; only the pane makes it printable.
    LogMessage("tab\there \xE9t\xE9");
    LogMessage("");
    EXPECT_EQ(TakeQueue(),
              (std::vector<std::string>{"Download complete", "tab\there \xE9t\xE9", ""}));
    EXPECT_EQ(FileTexts(m_dir / "run.log"),
              (std::vector<std::string>{"Download complete", "tab\there \xE9t\xE9"}))
        << "an empty message adds nothing to the file";
}

TEST_F(LogTest, InformationIsDroppedWhileTheSwitchIsOff) {
    ASSERT_TRUE(OpenLogFile(m_dir / "run.log"));
    SetShowInformation(false);
    LogMessage("http://a/ redirected to http://b/", true);
    LogMessage("normal");
    SetShowInformation(true);
    LogMessage("Read file in 0.10s (x)", true);
    EXPECT_EQ(TakeQueue(), (std::vector<std::string>{"normal", "Read file in 0.10s (x)"}));
    EXPECT_EQ(FileTexts(m_dir / "run.log"),
              (std::vector<std::string>{"normal", "Read file in 0.10s (x)"}));
}

TEST_F(LogTest, FileIsAppendedToAndCanBeSwitched) {
    WriteFileBytes(m_dir / "a.log", "earlier line\n");
    ASSERT_TRUE(OpenLogFile(m_dir / "a.log"));
    LogMessage("first");
    ASSERT_TRUE(OpenLogFile(m_dir / "b.log"));
    LogMessage("second");
    CloseLogFile();
    EXPECT_FALSE(IsLogFileOpen());
    LogMessage("third");

    std::vector<std::string> a = SplitLines(ReadFileBytes(m_dir / "a.log"));
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0], "earlier line");
    EXPECT_TRUE(a[1].ends_with(": first"));
    EXPECT_EQ(FileTexts(m_dir / "b.log"), std::vector<std::string>{"second"});
}

TEST_F(LogTest, FileInAMissingFolderGivesItsMessage) {
    ASSERT_TRUE(OpenLogFile(m_dir / "old.log"));
    std::string path = m_dir / "no such folder/run.log";
    EXPECT_FALSE(OpenLogFile(path));
    EXPECT_FALSE(IsLogFileOpen()) << "the old file is closed, not kept";
    EXPECT_EQ(TakeQueue(),
              std::vector<std::string>{"Error - unable to open logfile (" + path + ")"});
    LogMessage("after");
    EXPECT_TRUE(FileTexts(m_dir / "old.log").empty());
}

TEST_F(LogTest, LinesFromManyThreadsStayWhole) {
    const std::string path = m_dir / "busy.log";
    ASSERT_TRUE(OpenLogFile(path));
    constexpr int kThreads = 8, kLines = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Long lines, so that a write split in two would show.
            std::string body(3000, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i)
                LogMessage("T" + std::to_string(t) + " " + body);
        });
    }
    // Reopening while others write must neither lose nor break a line.
    for (int i = 0; i < 20; ++i)
        OpenLogFile(path);
    for (std::thread& thread : threads)
        thread.join();

    std::vector<std::string> texts = FileTexts(path);
    EXPECT_EQ(texts.size(), static_cast<std::size_t>(kThreads * kLines));
    std::vector<int> perThread(kThreads, 0);
    for (const std::string& text : texts) {
        ASSERT_EQ(text.size(), 3003u);
        int t = text[1] - '0';
        ASSERT_TRUE(t >= 0 && t < kThreads) << text.substr(0, 10);
        ASSERT_EQ(text.substr(3), std::string(3000, static_cast<char>('a' + t)));
        ++perThread[static_cast<std::size_t>(t)];
    }
    for (int count : perThread)
        EXPECT_EQ(count, kLines);
    EXPECT_EQ(GetLogQueue().GetCount(), static_cast<std::size_t>(kThreads * kLines));
}

TEST_F(LogTest, ThreadStatusBoardKeepsOneLinePerSlot) {
    std::vector<std::string> lines;
    CollectThreadStatus(lines);  // forget whatever came before

    SetThreadStatus("from the interface thread");
    EXPECT_FALSE(CollectThreadStatus(lines)) << "a thread without a slot sets nothing";

    std::vector<std::thread> threads;
    for (int slot = 0; slot < 4; ++slot) {
        threads.emplace_back([slot] {
            SetThreadSlot(slot);
            SetThreadStatus(slot == 2 ? "Reading robots file." : "Thread ended");
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(CollectThreadStatus(lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"1: Thread ended", "2: Thread ended",
                                               "3: Reading robots file.", "4: Thread ended"}));
    EXPECT_FALSE(CollectThreadStatus(lines)) << "nothing changed since";

    std::thread([] {
        SetThreadSlot(1);
        SetThreadStatus("");
    }).join();
    ASSERT_TRUE(CollectThreadStatus(lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"1: Thread ended", "", "3: Reading robots file.",
                                               "4: Thread ended"}));
}

class UrlLogTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        char* old = getcwd(nullptr, 0);
        m_strOldFolder = old;
        std::free(old);
        ASSERT_EQ(chdir(m_dir.Path().c_str()), 0);
    }
    void TearDown() override {
        LogTest::TearDown();
        EXPECT_EQ(chdir(m_strOldFolder.c_str()), 0);
    }

    std::string m_strOldFolder;
};

TEST_F(UrlLogTest, AppendsAcrossRuns) {
    LogNewUrl("http://example.org/not-open");
    ASSERT_TRUE(OpenUrlLog());
    LogNewUrl("http://example.org/");
    LogNewUrl("http://example.org/a.html");
    CloseUrlLog();
    LogNewUrl("http://example.org/closed");

    ASSERT_TRUE(OpenUrlLog());
    EXPECT_TRUE(OpenUrlLog()) << "opening again keeps the open file";
    LogNewUrl("http://example.org/b.html");
    EXPECT_EQ(ReadFileBytes(m_dir / "sitegarner_url.log"),
              "http://example.org/\nhttp://example.org/a.html\nhttp://example.org/b.html\n");
}

TEST_F(UrlLogTest, UnwritableLogIsIgnored) {
    ASSERT_EQ(mkdir((m_dir / "sitegarner_url.log").c_str(), 0700), 0);
    EXPECT_FALSE(OpenUrlLog());
    LogNewUrl("http://example.org/");  // no crash, nothing written
    EXPECT_TRUE(TakeQueue().empty());
}

TEST(MaskUrlPassword, HidesPasswordsOnly) {
    struct Case {
        const char* name;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"user and password", "http://user:secret@host/", "http://user:***@host/"},
        {"no path", "https://user:secret@host", "https://user:***@host"},
        {"port kept", "http://u:p@host:8080/x", "http://u:***@host:8080/x"},
        {"at sign in the password", "http://u:p@ss@host/", "http://u:***@host/"},
        {"user only", "http://user@host/", "http://user@host/"},
        {"empty password", "http://user:@host/", "http://user:@host/"},
        {"no credentials", "http://host:80/a@b", "http://host:80/a@b"},
        {"at in the query", "http://host?mail=a:b@c", "http://host?mail=a:b@c"},
        {"inside a message", "Downloading links from 'http://u:pw@h/p'",
         "Downloading links from 'http://u:***@h/p'"},
        {"two addresses", "http://a:1@x/ redirected to http://b:2@y/",
         "http://a:***@x/ redirected to http://b:***@y/"},
        {"mail address", "contact: me@example.org", "contact: me@example.org"},
        {"ends after scheme", "see http://", "see http://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MaskUrlPassword(c.text), c.expected);
    }
}

// What saved pages write: the same addresses, the password and its colon left out.
TEST(DropUrlPassword, KeepsTheUserName) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"http://user:secret@host/", "http://user@host/"},
        {"http://u:p@ss@host:8080/x?a:b@c", "http://u@host:8080/x?a:b@c"},
        {"http://user@host/", "http://user@host/"},
        {"http://host:80/a@b", "http://host:80/a@b"},
        {"http://a:1@x/ and http://b:2@y/", "http://a@x/ and http://b@y/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DropUrlPassword(c.text), c.expected);
    }
}

TEST_F(UrlLogTest, PasswordsNeverReachAnyChannel) {
    ASSERT_TRUE(OpenLogFile(m_dir / "run.log"));
    ASSERT_TRUE(OpenUrlLog());
    LogMessage("Downloading links from 'http://alice:hunter2@example.org/'", true);
    LogNewUrl("http://alice:hunter2@example.org/page.html");
    std::thread([] {
        SetThreadSlot(0);
        SetThreadStatus("Reading http://alice:hunter2@example.org/");
    }).join();

    EXPECT_EQ(TakeQueue(),
              std::vector<std::string>{"Downloading links from 'http://alice:***@example.org/'"});
    EXPECT_EQ(FileTexts(m_dir / "run.log"),
              std::vector<std::string>{"Downloading links from 'http://alice:***@example.org/'"});
    EXPECT_EQ(ReadFileBytes(m_dir / "sitegarner_url.log"),
              "http://alice:***@example.org/page.html\n");
    std::vector<std::string> lines;
    ASSERT_TRUE(CollectThreadStatus(lines));
    EXPECT_EQ(lines.at(0), "1: Reading http://alice:***@example.org/");
}

}  // namespace

// A log file named by someone else is appended to only when it is new or reads as a log.
TEST(IsNewOrProgramLogFile, TellsLogsFromOtherFiles) {
    CTempDir dir;
    struct Case {
        const char* name;
        const char* bytes;  // null: no file
        bool usable;
    };
    const Case cases[] = {
        {"no file yet", nullptr, true},
        {"an empty file", "", true},
        {"a log", "4 Jan 2027 08:05:24: Starting download at http://h/...\n", true},
        {"a log of another locale", "04/01/2027 8:05:24 AM: Download complete\n", true},
        {"a log of one line without an end", "2027-01-04 08:05:24: Download complete", true},
        {"a shell script", "#!/bin/sh\necho 12:30: hi\n", false},
        {"a command with a time", "echo 12:30: hi\n", false},
        {"a configuration", "[General]\nLog File=x\n", false},
        {"a date without a time", "4 Jan 2027: notes\n", false},
        {"binary bytes",
         "\x7F"
         "ELF\x02\x01\x01",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "file";
        std::remove(path.c_str());
        if (c.bytes)
            WriteFileBytes(path, c.bytes);
        EXPECT_EQ(IsNewOrProgramLogFile(path), c.usable);
    }
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(IsNewOrProgramLogFile(dir / "fifo"));
    EXPECT_FALSE(IsNewOrProgramLogFile(dir.Path())) << "a folder";
}
