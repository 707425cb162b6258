/*
 * Exercises the saving, loading and clearing of crawl settings through a real store file, so the
 * tests see what a later program start would see. The fixture points the store at its own
 * temporary folder; a test then fills the settings block or writes raw store values, calls Save or
 * Load, and checks the block, the store and the message boxes. Load also rebuilds the filter tree
 * and sets a show-information switch held outside the block, which is why the fixture resets state
 * around each test. The last tests leave the store aside and check that flag changes from several
 * threads are not lost.
 */
#include "settings/Settings.h"

#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "common/BuildConfig.h"
#include "common/Log.h"
#include "common/MessageBox.h"
#include "engine/filters/CFilter.h"
#include "platform/Protect.h"
#include "platform/SettingsStore.h"
#include "support/TempDir.h"

namespace {

// Spelled out in full and compared for equality, so a change to the wording the user sees fails a
// test.
const char* const kReadFailedMessage =
    "An error occurred whilst reading your previous session's settings - this may be due to a "
    "corrupted registry entry. The original Sitegarner defaults will be used instead.";

// Records the boxes the settings code shows.
class CFakeSink : public IMessageSink {
public:
    // Answers at once instead of waiting for a user, and keeps text and type in the order shown,
    // so tests can check both the content and the number of boxes.
    MessageBoxAnswer MessageBox(const std::string& text, MessageBoxType type) override {
        m_boxes.emplace_back(text, type);
        return MessageBoxAnswer::IDOK;
    }

    std::vector<std::pair<std::string, MessageBoxType>> m_boxes;
};

class SettingsTest : public ::testing::Test {
protected:
    // The store folder must be set before the first Load or Save of a test. The log queue is
    // shared beyond the fixture, so lines left by an earlier test could satisfy a search of the
    // log.
    void SetUp() override {
        store::SetFolder(m_dir.Path());
        GetLogQueue().Clear();
    }
    void TearDown() override {
        store::SetFolder("");
        // Load changes this switch to follow the loaded flags, so a test that ends with it off
        // would otherwise pass that state to the next one.
        SetShowInformation(true);
    }

    bool Load() { return LoadSettings(m_settings, m_filters, m_pSink); }
    void Save() { SaveSettings(m_settings, m_filters); }

    // Returns a set so that a test can compare the complete list of stored names: an unexpected
    // extra value fails just as a missing one does, and the store's order does not matter.
    std::set<std::string> GeneralNames() {
        std::set<std::string> names;
        for (auto& [name, value] : store::ListValues("General"))
            names.insert(name);
        return names;
    }

    // Compares with literals where it can, because comparing with DefaultSettings() alone would
    // not notice a changed default. The save directory depends on the environment, so it is taken
    // from DefaultSettings(). The expectations do not stop the test, so one run reports each field
    // that differs.
    static void ExpectDefaults(const CrawlSettings& s) {
        CrawlSettings d = DefaultSettings();
        EXPECT_EQ(s.m_strSaveDirectory, d.m_strSaveDirectory);
        EXPECT_EQ(s.m_strUserAgent, DefaultUserAgent());
        EXPECT_EQ(s.m_strSaveFileTypes, "");
        EXPECT_EQ(s.m_nThreads, 2);
        EXPECT_EQ(s.m_nObjectDelay, 0);
        EXPECT_EQ(s.m_nMaxTotalTime, 1800);
        EXPECT_EQ(s.m_strUsername, "");
        EXPECT_EQ(s.m_strPassword, "");
        EXPECT_EQ(s.m_strProxyUsername, "");
        EXPECT_EQ(s.m_strProxyPassword, "");
        EXPECT_EQ(s.m_strLogFile, "");
        EXPECT_EQ(s.m_flags.Get(), 0x7AC4DDu);
        EXPECT_EQ(s.m_strSoundFile, "ping.wav");
        EXPECT_EQ(s.m_strLastFilter, "");
        EXPECT_TRUE(s.m_bFollowStyles);
        EXPECT_EQ(s.m_strUpdateServer, "") << "no build asks any server unless it names one";
        EXPECT_EQ(s.m_strHomePage, SITEGARNER_HOME_PAGE);
    }

    CTempDir m_dir;
    CFakeSink m_sink;
    CrawlSettings m_settings;
    CNoFilter m_root;
    // Holds on to m_root from construction, so m_root must stay declared above it: members are
    // built in this order and destroyed in reverse.
    CStoredFilterTree m_filters{m_root};
    // A pointer rather than m_sink itself, so that a test can set it to null and load without
    // anywhere to show a box.
    IMessageSink* m_pSink = &m_sink;
};

TEST_F(SettingsTest, FirstStartGivesTheDefaultsAndSavesWhatIsNotEmpty) {
    EXPECT_TRUE(Load());
    ExpectDefaults(m_settings);
    EXPECT_TRUE(m_sink.m_boxes.empty());
    // An assertion rather than an expectation, because the next line reads child 0 and casts it
    // without a check.
    ASSERT_EQ(m_root.GetChildCount(), 1);
    EXPECT_EQ(static_cast<CFilter*>(m_root.GetChild(0))->GetType(), 9);
    EXPECT_FALSE(GetShowInformation()) << "bit 0x2 is off by default";

    Save();
    // The exact set of names after saving untouched defaults. Empty texts such as the user name,
    // and limits left at their defaults such as the object size, must not appear.
    std::set<std::string> expected = {
        "Flags",          "Threads",    "Max Total Time", "Object Delay",
        "Save Directory", "User Agent", "Sound File",     "Follow Style Sheets"};
    // Whether this value is written depends on the text the filter tree gives for these settings,
    // so the test asks the tree instead of assuming an answer.
    if (!m_filters.ToStoredText(m_settings).empty())
        expected.insert("Last Filter");
    EXPECT_EQ(GeneralNames(), expected);
    // The word is stored in decimal: 0x7AC4DD is 8045789. Its last byte, 0xDD, is 1101 1101 in
    // binary, so bit 0x2 is clear, which agrees with the switch being off after Load.
    EXPECT_EQ(store::GetString("General", "Flags"), "8045789");
    EXPECT_EQ(store::GetInt("General", "Threads"), 2);
    EXPECT_EQ(store::GetInt("General", "Max Total Time"), 1800);
    EXPECT_EQ(m_settings.m_nMaxObjectSize, 0) << "no limit on an object unless one is set";
    EXPECT_EQ(m_settings.MaxObjectBytes(), 0u);
    // The setting counts units of 1024 bytes, so 3 gives 3 * 1024 = 3072, while 0 stays 0 and
    // stands for no limit.
    m_settings.m_nMaxObjectSize = 3;
    EXPECT_EQ(m_settings.MaxObjectBytes(), 3072u);
}

TEST_F(SettingsTest, TheUpdateServerAndHomePageAreStoredOnlyWhenSetApartFromTheBuild) {
    m_settings = DefaultSettings();
    m_settings.m_strUpdateServer = "updates.example:8080";
    m_settings.m_strHomePage = "https://example.org/sitegarner";
    Save();
    EXPECT_EQ(store::GetString("General", "Update Server"), "updates.example:8080");
    EXPECT_EQ(store::GetString("General", "Home Page"), "https://example.org/sitegarner");
    // Wipes the block in memory, so the values checked below can have come only from the store.
    m_settings = CrawlSettings();
    EXPECT_TRUE(Load());
    EXPECT_EQ(m_settings.m_strUpdateServer, "updates.example:8080");
    EXPECT_EQ(m_settings.m_strHomePage, "https://example.org/sitegarner");
    // Back to the build's values: nothing stored, so another build's defaults apply.
    m_settings = DefaultSettings();
    // The store still holds both values from the first save, so this save has to remove them;
    // merely skipping the write would leave the old ones in force.
    Save();
    EXPECT_EQ(GeneralNames().count("Update Server"), 0u);
    EXPECT_EQ(GeneralNames().count("Home Page"), 0u);
}

TEST_F(SettingsTest, FollowingStyleSheetsIsStoredBesideTheFlags) {
    const struct {
        const char* name;
        bool set;
        int stored;
    } cases[] = {{"on", true, 1}, {"off", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_settings.m_bFollowStyles = c.set;
        // Taken before the save, so the stored word can be compared with it: if the style sheet
        // choice leaked into a flag bit, the two would differ.
        const std::uint32_t flags = m_settings.m_flags.Get();
        Save();
        EXPECT_EQ(store::GetInt("General", "Follow Style Sheets"), c.stored);
        EXPECT_EQ(store::GetString("General", "Flags"),
                  std::to_string(static_cast<std::int32_t>(flags)))
            << "no bit of the Flags word";
        // Turned to the opposite value first, so a Load that left the field alone would fail the
        // next check.
        m_settings.m_bFollowStyles = !c.set;
        EXPECT_TRUE(Load());
        EXPECT_EQ(m_settings.m_bFollowStyles, c.set);
    }
    // A value out of range is held to it; one that is no number is a damaged store.
    store::SetInt("General", "Follow Style Sheets", 7);
    EXPECT_TRUE(Load());
    EXPECT_TRUE(m_settings.m_bFollowStyles);
    // Unlike the number 7, which is accepted and held to the range, text that is no number makes
    // the whole load fail, and the block falls back to its defaults.
    store::SetString("General", "Follow Style Sheets", "yes");
    EXPECT_FALSE(Load());
    EXPECT_TRUE(m_settings.m_bFollowStyles) << "the defaults";
}

TEST_F(SettingsTest, DefaultSaveFolderIsBelowTheDesktopElseHome) {
    // Copied into a string because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", m_dir.Path().c_str(), 1);
    // Points at a folder inside the temporary one, so a desktop location configured for the user
    // running the tests cannot affect the result.
    setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
    EXPECT_EQ(DefaultSaveDirectory(), m_dir.Path() + "/Garned Sites") << "no desktop folder";
    mkdir((m_dir / "Desktop").c_str(), 0700);
    // The same call now gives another answer, so the folder has to be looked up on each call and
    // not remembered from the first one.
    EXPECT_EQ(DefaultSaveDirectory(), m_dir.Path() + "/Desktop/Garned Sites");
    setenv("HOME", oldHome.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
}

TEST_F(SettingsTest, FlagsTextIsReadAsTheCLibraryDoes) {
    struct Case {
        const char* name;
        const char* text;
        std::uint32_t expected;
    };
    // Leading digits count and the rest is dropped, so "12abc" gives 12; text without digits gives
    // 0. Values beyond the signed 32-bit range stop at its ends: 99999999999 becomes 2147483647,
    // which is 0x7FFFFFFF. None of these texts makes the load fail, unlike a bad value for
    // Threads.
    const Case cases[] = {
        {"default word", "8045789", 0x7AC4DD},
        {"digits then letters", "12abc", 12},
        {"no digits", "abc", 0},
        {"negative", "-1", 0xFFFFFFFF},
        {"plus sign", "+2", 2},
        {"above 32 bits saturates", "99999999999", 0x7FFFFFFF},
        {"below 32 bits saturates", "-99999999999", 0x80000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store::SetString("General", "Flags", c.text);
        EXPECT_TRUE(Load());
        EXPECT_EQ(m_settings.m_flags.Get(), c.expected);
        // The switch outside the block must follow the loaded word. For example "+2" turns it on,
        // while 12, binary 1100, has bit 0x2 clear and turns it off.
        EXPECT_EQ(GetShowInformation(), (c.expected & FLAG_SHOW_INFO) != 0);
        // The word goes back as the signed decimal it was read as.
        Save();
        // The cast matters for words with the top bit set: 0xFFFFFFFF must be written as -1, not
        // 4294967295. Trailing letters are not kept, so "12abc" comes back as "12".
        EXPECT_EQ(store::GetString("General", "Flags"),
                  std::to_string(static_cast<std::int32_t>(c.expected)));
    }
    EXPECT_TRUE(m_sink.m_boxes.empty());
}

TEST_F(SettingsTest, EmptyTextsRemoveTheirValues) {
    m_settings = DefaultSettings();
    m_settings.m_strLogFile = "/var/log/sitegarner.log";
    m_settings.m_strUsername = "alice";
    m_settings.m_nMaxObjectSize = 5;
    Save();
    EXPECT_EQ(store::GetString("General", "Log File"), "/var/log/sitegarner.log");
    EXPECT_EQ(store::GetInt("General", "Max Object Size"), 5);

    // The values were stored just above, so this second save has to delete them. GetKind then
    // tells a removed value from one stored as empty text.
    m_settings.m_strLogFile.clear();
    m_settings.m_strUsername.clear();
    m_settings.m_nMaxObjectSize = 0;
    Save();
    EXPECT_EQ(store::GetKind("General", "Log File"), store::ValueKind::Missing);
    EXPECT_EQ(store::GetKind("General", "Max Object Size"), store::ValueKind::Missing)
        << "no limit is no value";
    EXPECT_EQ(store::GetKind("General", "Max Page Links"), store::ValueKind::Missing)
        << "the default is no value";
    EXPECT_EQ(store::GetKind("General", "Username"), store::ValueKind::Missing);
    EXPECT_TRUE(Load());
    EXPECT_EQ(m_settings.m_strLogFile, "");
}

// Gives the fields values unlike their defaults, saves, empties the block and loads again. A new
// stored setting belongs in both halves, or a mismatch between its save and its load goes
// unnoticed.
TEST_F(SettingsTest, SavedBlockReadsBackAsItWas) {
    m_settings = DefaultSettings();
    m_settings.m_strSaveDirectory = "/srv/mirror";
    m_settings.m_strUserAgent = "Agent/1.0";
    m_settings.m_strSaveFileTypes = "text/html;image/png";
    m_settings.m_nThreads = 7;
    m_settings.m_nObjectDelay = 3;
    m_settings.m_nMaxTotalTime = 90;
    m_settings.m_nMaxObjectSize = 20480;
    m_settings.m_nMaxPageLinks = 2500;
    m_settings.m_strUsername = "alice";
    m_settings.m_strPassword = "YWpsD1J7wwRnmtZ1";
    m_settings.m_strProxyUsername = "bob";
    m_settings.m_strProxyPassword = "Ym4xAxi9icMrnyJ=";
    m_settings.m_strLogFile = "/tmp/x.log";
    // Sets the top bit together with 0x2. The stored decimal is then negative, -2147483646, and
    // must come back as the same unsigned word, with the show-information switch turned on.
    m_settings.m_flags.Set(0x80000002);
    m_settings.m_strSoundFile = "done.wav";
    m_settings.m_strCookieFile = "/home/u/cookies.txt";
    m_settings.m_bSitemaps = true;
    m_settings.m_strWarcFile = "archives/site";
    Save();

    CrawlSettings saved = m_settings;
    m_settings = CrawlSettings();
    EXPECT_TRUE(Load());
    EXPECT_EQ(m_settings.m_strSaveDirectory, saved.m_strSaveDirectory);
    EXPECT_EQ(m_settings.m_strUserAgent, saved.m_strUserAgent);
    EXPECT_EQ(m_settings.m_strSaveFileTypes, saved.m_strSaveFileTypes);
    EXPECT_EQ(m_settings.m_nThreads, 7);
    EXPECT_EQ(m_settings.m_nObjectDelay, 3);
    EXPECT_EQ(m_settings.m_nMaxTotalTime, 90);
    EXPECT_EQ(m_settings.m_nMaxObjectSize, 20480);
    EXPECT_EQ(store::GetInt("General", "Max Object Size"), 20480);
    EXPECT_EQ(m_settings.m_nMaxPageLinks, 2500);
    EXPECT_EQ(m_settings.m_strUsername, "alice");
    EXPECT_EQ(m_settings.m_strPassword, saved.m_strPassword);
    EXPECT_EQ(m_settings.m_strProxyUsername, "bob");
    EXPECT_EQ(m_settings.m_strProxyPassword, saved.m_strProxyPassword);
    EXPECT_EQ(m_settings.m_strLogFile, saved.m_strLogFile);
    EXPECT_EQ(m_settings.m_flags.Get(), 0x80000002u);
    EXPECT_EQ(m_settings.m_strSoundFile, "done.wav");
    EXPECT_EQ(m_settings.m_strCookieFile, "/home/u/cookies.txt");
    EXPECT_TRUE(m_settings.m_bSitemaps);
    EXPECT_EQ(m_settings.m_strWarcFile, "archives/site");
    EXPECT_TRUE(GetShowInformation());

    // Credentials never reach the file in the clear.
    std::string file = ReadFileBytes(store::GetFilePath());
    EXPECT_EQ(file.find(saved.m_strPassword), std::string::npos);
    EXPECT_EQ(file.find(saved.m_strProxyPassword), std::string::npos);
}

TEST_F(SettingsTest, OutOfRangeNumbersAreHeldToTheirRanges) {
    struct Case {
        const char* name;
        const char* value;
        int text;
        // A pointer to member lets one loop check different fields: the case names both the stored
        // value and the field it should land in.
        int CrawlSettings::*field;
        int expected;
    };
    // A number out of range is moved to the nearest end and the load still succeeds: threads stay
    // within 1 to 30, the delay within 0 to 59, and the limits do not go below 0. So 500 threads
    // become 30 and a delay of 75 becomes 59.
    const Case cases[] = {
        {"no threads", "Threads", 0, &CrawlSettings::m_nThreads, 1},
        {"too many threads", "Threads", 500, &CrawlSettings::m_nThreads, 30},
        {"long delay", "Object Delay", 75, &CrawlSettings::m_nObjectDelay, 59},
        {"negative delay", "Object Delay", -4, &CrawlSettings::m_nObjectDelay, 0},
        {"negative time limit", "Max Total Time", -1, &CrawlSettings::m_nMaxTotalTime, 0},
        {"negative object size", "Max Object Size", -5, &CrawlSettings::m_nMaxObjectSize, 0},
        {"negative links per page", "Max Page Links", -1, &CrawlSettings::m_nMaxPageLinks, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store::RemoveSection("");
        store::SetInt("General", c.value, c.text);
        EXPECT_TRUE(Load());
        EXPECT_EQ(m_settings.*c.field, c.expected);
    }
}

TEST_F(SettingsTest, ShownDisclaimerOfOldVersionsClearsTheStore) {
    struct Case {
        const char* name;
        const char* value;  // null: no value
        bool cleared;
    };
    // The number is cut to 16 signed bits before it is judged: 66186 - 65536 = 650 clears the
    // store, and 66336 - 65536 = 800 does not. Negative values clear it too, while 0, a missing
    // value and text that is no number leave it alone. The limit lies above 650 and no higher than
    // 700.
    const Case cases[] = {
        {"version 6.5", "650", true},
        {"never shown", "0", false},
        {"version 8.0", "800", false},
        {"version 7.0", "700", false},
        {"650 beyond 16 bits", "66186", true},
        {"800 beyond 16 bits", "66336", false},
        {"negative", "-5", true},
        {"not a number", "new", false},
        {"missing", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store::RemoveSection("");
        // Written anew for each case because a clearing case wipes them. They sit in two different
        // sections, to show that clearing reaches beyond the one holding the disclaimer value.
        store::SetString("General", "Threads", "9");
        store::SetString("URL History", "0", "http://example.org/");
        if (c.value)
            store::SetString("General", "Shown Disclaimer", c.value);
        EXPECT_EQ(ClearOldSettings(), c.cleared);
        EXPECT_EQ(store::SectionExists("URL History"), !c.cleared);
        // GetInt gives an empty optional for a missing value, so a removed Threads cannot be
        // mistaken for a stored 0.
        EXPECT_EQ(store::GetInt("General", "Threads"),
                  c.cleared ? std::nullopt : std::optional<int>(9));
    }
}

TEST_F(SettingsTest, OldClearTextCredentialIsUsedAndProtectedAtTheNextSave) {
    struct Case {
        const char* name;
        std::string CrawlSettings::*field;
    };
    const Case cases[] = {
        {"Password", &CrawlSettings::m_strPassword},
        {"Proxy Password", &CrawlSettings::m_strProxyPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store::RemoveSection("");
        // Stored as plain text, the form Load must still accept. The case name doubles as the name
        // of the stored value.
        store::SetString("General", c.name, "dXNlcjpvbGQ=");
        EXPECT_TRUE(Load());
        EXPECT_EQ(m_settings.*c.field, "dXNlcjpvbGQ=");

        Save();
        // Saving changes the stored kind from text to bytes. The search of the raw file then makes
        // sure the old clear text is gone as well, not just superseded.
        EXPECT_EQ(store::GetKind("General", c.name), store::ValueKind::Bytes);
        EXPECT_EQ(ReadFileBytes(store::GetFilePath()).find("dXNlcjpvbGQ="), std::string::npos);
        // The block still holds the credential in memory, so it is emptied to prove that the
        // protected form can be opened again.
        m_settings = CrawlSettings();
        EXPECT_TRUE(Load());
        EXPECT_EQ(m_settings.*c.field, "dXNlcjpvbGQ=");
    }
}

TEST_F(SettingsTest, CredentialSealedForAnotherUserReadsAsEmpty) {
    m_settings = DefaultSettings();
    m_settings.m_strPassword = "YWpsD1J7wwRnmtZ1";
    m_settings.m_strUsername = "alice";
    Save();
    std::string key = ReadFileBytes(protect::GetKeyFilePath());
    // Inverting each byte keeps the key's length but changes its value, so the key still looks
    // usable and simply does not fit the saved credential. That is a different case from a key
    // file that cannot be used at all.
    for (char& c : key)
        c = static_cast<char>(~c);
    WriteFileBytes(protect::GetKeyFilePath(), key);

    EXPECT_TRUE(Load()) << "an unreadable credential is not a damaged store";
    EXPECT_EQ(m_settings.m_strPassword, "");
    // Losing the credential must not cost the settings stored beside it.
    EXPECT_EQ(m_settings.m_strUsername, "alice");
    EXPECT_TRUE(m_sink.m_boxes.empty());
}

TEST_F(SettingsTest, CredentialThatCannotBeProtectedIsNotWritten) {
    // An unusable key file: protection fails, and the clear text must not take its place.
    WriteFileBytes(protect::GetKeyFilePath(), "broken");
    // An older clear text value under the same name. When the new one cannot be protected, the
    // save must remove this too, or a later start would load an outdated password that also lies
    // readable in the file.
    store::SetString("General", "Password", "b2xkOmNsZWFy");
    m_settings = DefaultSettings();
    m_settings.m_strPassword = "bmX4LcEnX3QwnB==";
    Save();
    EXPECT_EQ(store::GetKind("General", "Password"), store::ValueKind::Missing);
    std::string file = ReadFileBytes(store::GetFilePath());
    EXPECT_EQ(file.find("bmX4LcEnX3QwnB=="), std::string::npos);
    EXPECT_EQ(file.find("b2xkOmNsZWFy"), std::string::npos);

    std::string log, line;
    // PopFront returns false once the queue is empty, so this gathers the whole log. The log must
    // name the setting that was not saved without revealing its content.
    while (GetLogQueue().PopFront(line))
        log += line + "\n";
    EXPECT_NE(log.find("Password"), std::string::npos);
    EXPECT_EQ(log.find("bmX4LcEnX3QwnB=="), std::string::npos);
}

TEST_F(SettingsTest, FailedReadShowsTheMessageAndStartsFromTheDefaults) {
    struct Case {
        const char* name;
        std::string file;
    };
    // Written as raw file text, where %20 is the escaped space in a name. The first three cases
    // hold a usable save directory beside the fault, so the default directory expected later
    // proves that nothing of a half-read file is kept. A credential of a wrong kind also counts as
    // damage, whereas one that merely cannot be opened loads as empty.
    const Case cases[] = {
        {"unparsable file", "[%General]\nThreads=5\nSave%20Directory=/keep\nno equals sign here\n"},
        {"threads not a number", "[%General]\nThreads=many\nSave%20Directory=/keep\n"},
        {"flags as bytes", "[%General]\nFlags=@ByteArray(8045789)\nSave%20Directory=/keep\n"},
        {"text as bytes", "[%General]\nSave%20Directory=@ByteArray(/keep)\n"},
        {"credential of another kind", "[%General]\nPassword=@Point(1 2)\nThreads=5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sink outlives the loop pass, so it is cleared to make the expected count of one box
        // apply to this case alone.
        m_sink.m_boxes.clear();
        WriteFileBytes(store::GetFilePath(), c.file);
        m_settings = CrawlSettings();
        EXPECT_FALSE(Load());
        ASSERT_EQ(m_sink.m_boxes.size(), 1u);
        EXPECT_EQ(m_sink.m_boxes[0].first, kReadFailedMessage);
        EXPECT_EQ(m_sink.m_boxes[0].second,
                  MessageBoxType::MB_OK | MessageBoxType::MB_ICONINFORMATION);
        ExpectDefaults(m_settings);
        // Load has run several times on the same tree by the later cases, so one child shows that
        // it replaces the filters and does not add to them.
        EXPECT_EQ(m_root.GetChildCount(), 1);

        // The defaults were written back, so the next start is clean.
        EXPECT_EQ(store::GetString("General", "Flags"), "8045789");
        EXPECT_EQ(store::GetInt("General", "Threads"), 2);
        EXPECT_TRUE(Load());
        // Still the one box from the failed load: the second load found the rewritten defaults and
        // had nothing to report.
        EXPECT_EQ(m_sink.m_boxes.size(), 1u);
    }
}

// The sink is optional. A failed load without one must still return false, restore the defaults
// and write them back.
TEST_F(SettingsTest, FailedReadWithoutASinkStillFallsBack) {
    m_pSink = nullptr;
    store::SetString("General", "Threads", "many");
    EXPECT_FALSE(Load());
    ExpectDefaults(m_settings);
    EXPECT_EQ(store::GetInt("General", "Threads"), 2);
}

TEST_F(SettingsTest, ProfileListIsWrittenAsNumberedValues) {
    // The name is the position in the list, and an empty entry is skipped without closing the gap,
    // so the third entry is stored as "2" and not "1".
    WriteProfileList("URL History", {"http://a/", "", "http://c/"});
    std::vector<std::string> names, data;
    ReadProfileSection("URL History", &names, &data);
    EXPECT_EQ(names, (std::vector<std::string>{"0", "2"}));
    EXPECT_EQ(data, (std::vector<std::string>{"http://a/", "http://c/"}));

    // Either list may be left out; both are cleared first.
    std::vector<std::string> onlyData = {"stale"};
    ReadProfileSection("URL History", nullptr, &onlyData);
    EXPECT_EQ(onlyData, (std::vector<std::string>{"http://a/", "http://c/"}));

    // Writing a list replaces the former one, so an empty list removes the old entries and the
    // section with them.
    WriteProfileList("URL History", {});
    EXPECT_FALSE(store::SectionExists("URL History"));
    ReadProfileSection("URL History", &names, &data);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(data.empty());
    names = {"stale"};
    ReadProfileSection("", &names, nullptr);
    EXPECT_TRUE(names.empty());
}

TEST_F(SettingsTest, DeleteRegistryTreeRemovesNestedSections) {
    store::SetString("Toolbars", "State", "1");
    store::SetString("Toolbars/Bar-0", "Visible", "1");
    store::SetString("Toolbars/Bar-0/Docked/Deeper", "Width", "100");
    store::SetString("General", "Threads", "3");

    // Deletes the section and those nested below it, including one two levels under Bar-0. It
    // returns 0 on success, 1010 for an empty name and 2 when the section is already gone, so the
    // last call depends on this one.
    EXPECT_EQ(DeleteRegistryTree("Toolbars"), 0);
    EXPECT_FALSE(store::SectionExists("Toolbars"));
    EXPECT_FALSE(store::SectionExists("Toolbars/Bar-0/Docked/Deeper"));
    EXPECT_EQ(store::GetInt("General", "Threads"), 3);

    EXPECT_EQ(DeleteRegistryTree(""), 1010);
    EXPECT_EQ(DeleteRegistryTree("Toolbars"), 2);
}

TEST_F(SettingsTest, WindowPlacementNeedsAllTenNumbers) {
    CWindowPlacement untouched;
    untouched.m_nLeft = 11;
    EXPECT_FALSE(RestoreWindowPlacement(untouched)) << "nothing stored";

    // Nine numbers, one short. A rejected text must leave the caller's object as it was, hence the
    // marker value 11 in m_nLeft, which a partial read would overwrite.
    store::SetString("Window", "Position", "0, 1, -1, -1, -1, -1, 10, 20, 810");
    EXPECT_FALSE(RestoreWindowPlacement(untouched));
    EXPECT_FALSE(untouched.m_bValid);
    EXPECT_EQ(untouched.m_nLeft, 11);

    CWindowPlacement invalid;
    // A placement that was not filled in is refused, and the text already stored stays in place.
    EXPECT_FALSE(SaveWindowPlacement(invalid));
    EXPECT_EQ(store::GetString("Window", "Position"), "0, 1, -1, -1, -1, -1, 10, 20, 810");

    store::SetString("Window", "Position", "0, 1, -1, -1, -1, -1, 10, 20, 810, 620");
    CWindowPlacement placement;
    ASSERT_TRUE(RestoreWindowPlacement(placement));
    EXPECT_EQ(placement.m_nShowCmd, 1u);
    EXPECT_EQ(placement.m_nMinX, -1);
    EXPECT_EQ(placement.m_nRight, 810);
    EXPECT_EQ(placement.m_nBottom, 620);

    placement.m_nBottom = 700;
    // Accepted now because the successful restore made the placement valid. The ten numbers are
    // written back in the order they were read, so only the last one differs, 700 instead of 620.
    EXPECT_TRUE(SaveWindowPlacement(placement));
    EXPECT_EQ(store::GetString("Window", "Position"), "0, 1, -1, -1, -1, -1, 10, 20, 810, 700");
}

}  // namespace

namespace {

TEST(FlagsWord, ChangesFromManyThreadsAreNeverLost) {
    // The interface thread toggles display bits while a worker sets the stop bit: a change
    // made as a read and a write back would drop the other thread's change now and then.
    CrawlSettings settings;
    const std::uint32_t before = settings.m_flags.Get();
    constexpr int kToggles = 200000;  // even: each toggled bit ends as it began
    // Both threads run a copy of this lambda, but the copies refer to the same settings object, so
    // that object must outlive the joins below.
    auto toggler = [&settings](std::uint32_t bit) {
        for (int i = 0; i < kToggles; ++i)
            settings.ToggleFlag(bit);
    };
    std::thread titles(toggler, FLAG_SHOW_TITLES);
    std::thread all(toggler, FLAG_SHOW_ALL);
    std::thread stopper([&settings] {
        for (int i = 0; i < kToggles; ++i) {
            settings.SetFlag(FLAG_STOPPING, true);
            // The last pass has i = 199999, which is odd, so this bit ends set whatever happened
            // between.
            settings.SetFlag(FLAG_FINISH_FILES, i % 2 != 0);
        }
    });
    titles.join();
    all.join();
    stopper.join();
    // Read after the joins, when no thread can still change it. The whole word is compared: a lost
    // toggle would leave a display bit inverted, and a lost set would leave one of the other two
    // bits clear.
    EXPECT_EQ(settings.m_flags.Get(), (before | FLAG_STOPPING | FLAG_FINISH_FILES));
}

TEST(FlagsWord, ToggleSaysWhetherTheBitsAreNowSet) {
    CrawlSettings settings;
    // Starts from an empty word so the results do not depend on the defaults. The return value is
    // the state after the toggle: true when the bit was turned on, then false when it was turned
    // off again.
    settings.m_flags.Set(0);
    EXPECT_TRUE(settings.ToggleFlag(FLAG_SHOW_INFO));
    EXPECT_TRUE(settings.TestFlag(FLAG_SHOW_INFO));
    EXPECT_FALSE(settings.ToggleFlag(FLAG_SHOW_INFO));
    EXPECT_EQ(settings.m_flags.Get(), 0u);
}

}  // namespace
