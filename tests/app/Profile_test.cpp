// The ".garn" profile file, byte for byte, through the document that stores and loads it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CSitegarnerDoc.h"
#include "app/Profile.h"
#include "engine/CCrawlEngine.h"
#include "engine/filters/CFilter.h"
#include "platform/SettingsStore.h"
#include "storage/Archive.h"
#include "support/TestState.h"
#include "support/RecordingSink.h"
#include "support/TempDir.h"

namespace {

// Takes ints so that values above 0x7F, such as 0xDD, can be listed without a narrowing error.
// Zero bytes are kept, so Bytes({0x08, 0x00}) has length 2.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// Encodes through the archive writer, so the expected bytes get the same length prefix that the
// document writes. An empty text becomes a single zero byte.
std::string Str(const std::string& text) {
    CArchiveWriter ar;
    ar.WriteString(text);
    return ar.Data();
}

std::string Int32(std::int32_t value) {
    CArchiveWriter ar;
    ar.WriteInt32(value);
    return ar.Data();
}

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder also decides which key opens a stored credential: changing it later in a test
        // makes a saved password unreadable.
        store::SetFolder(m_dir / "config");
        ResetProcessStateForTest();
        m_doc.Engine().SetSink(&m_sink);
        m_doc.Engine().Settings() = DefaultSettings();
        InstallDefaultFilterTree(m_doc.Engine().FilterRoot());
    }
    void TearDown() override {
        m_doc.Engine().SetSink(nullptr);
        store::SetFolder("");
    }
    // The archive type picks the direction: a writer makes Serialize store the document, while the
    // reader in Load makes it read one and report whether the bytes were accepted.
    std::string Store() {
        CArchiveWriter ar;
        m_doc.Serialize(ar);
        return ar.Data();
    }
    bool Load(const std::string& bytes) {
        CArchiveReader ar(bytes);
        return m_doc.Serialize(ar);
    }
    // Hands out the engine's live settings, so a reference taken before Load shows the loaded
    // values afterwards.
    CrawlSettings& Settings() { return m_doc.Engine().Settings(); }

    // Members are destroyed in reverse order, so the document goes first, while the sink its
    // engine was given and the folder still exist.
    CTempDir m_dir;
    CRecordingSink m_sink;
    CSitegarnerDoc m_doc;
};

TEST_F(ProfileTest, DefaultProfileHasEveryFieldInOrder) {
    ASSERT_TRUE(m_doc.NewCrawl("http://a/", false));
    ASSERT_EQ(m_doc.GetAddress().size(), 9u);
    const CrawlSettings& s = Settings();
    const std::string filters = FilterTreeToProfileText(m_doc.Engine().FilterRoot());
    // The order is schema 8, address, filter text, flags, two user names, two passwords, threads,
    // file types, total time, save folder, user agent, delay and log file. The flags 0x007AC4DD
    // are stored low byte first, as DD C4 7A 00, and the four zero bytes after them are the empty
    // names and passwords.
    const std::string expected = Bytes({0x08, 0x00, 0x09}) + "http://a/" + Str(filters) +
                                 Bytes({0xDD, 0xC4, 0x7A, 0x00}) + Bytes({0, 0, 0, 0}) + Int32(2) +
                                 Bytes({0}) + Int32(1800) + Str(s.m_strSaveDirectory) +
                                 Str(s.m_strUserAgent) + Int32(0) + Bytes({0});
    EXPECT_EQ(Store(), expected);
}

TEST_F(ProfileTest, AProfileComesBackWithItsSettingsAndKeepsTheSoundFile) {
    ASSERT_TRUE(m_doc.NewCrawl("http://site.example/start.html", false));
    CrawlSettings& s = Settings();
    // Loading drops the stop bit, so it is masked out here and in the expectation; otherwise the
    // two could differ.
    s.m_flags.Set(0x12345 & ~FLAG_STOPPING);
    s.m_strUsername = "user";
    s.m_strProxyUsername = "proxy user";
    s.m_strPassword = "dXNlcjpzZWNyZXQ=";
    s.m_strProxyPassword = "cHMosVb0gYNerw==";
    s.m_nThreads = 7;
    s.m_strSaveFileTypes = "text/html;image/gif";
    s.m_nMaxTotalTime = 60;
    // The slash and 299 letters make 300 characters, more than the 255 that one byte can count.
    s.m_strSaveDirectory = "/" + std::string(299, 'd');  // a 16-bit length
    s.m_strUserAgent = "Agent/1.0";
    s.m_nObjectDelay = 3;
    s.m_strLogFile = "/tmp/x.log";
    s.m_strSoundFile = "first.wav";
    const std::string bytes = Store();

    std::string ref;
    // The address, the links and the settings are replaced before loading, so the values checked
    // below can only come from the stored bytes.
    m_doc.NewCrawl("http://other.example/", false);
    m_doc.Root().AddChildLink("child.html", ref);
    s = DefaultSettings();
    s.m_strSoundFile = "second.wav";
    ASSERT_TRUE(Load(bytes));

    EXPECT_EQ(m_doc.GetAddress(), "http://site.example/start.html");
    EXPECT_EQ(m_doc.Root().GetChildCount(), 0) << "no link of the previous crawl is kept";
    EXPECT_EQ(s.m_flags.Get(), 0x12345u & ~FLAG_STOPPING);
    EXPECT_EQ(s.m_strUsername, "user");
    EXPECT_EQ(s.m_strProxyUsername, "proxy user");
    EXPECT_EQ(s.m_strPassword, "dXNlcjpzZWNyZXQ=");
    EXPECT_EQ(s.m_strProxyPassword, "cHMosVb0gYNerw==");
    EXPECT_EQ(s.m_nThreads, 7);
    EXPECT_EQ(s.m_strSaveFileTypes, "text/html;image/gif");
    EXPECT_EQ(s.m_nMaxTotalTime, 60);
    EXPECT_EQ(s.m_strSaveDirectory, "/" + std::string(299, 'd'));
    EXPECT_EQ(s.m_strUserAgent, "Agent/1.0");
    EXPECT_EQ(s.m_nObjectDelay, 3);
    EXPECT_EQ(s.m_strLogFile, "/tmp/x.log");
    EXPECT_EQ(s.m_strSoundFile, "second.wav") << "the sound file is no part of a profile";
    // The two crawls named two servers; a leftover of other.example would raise the count to 2.
    EXPECT_EQ(m_doc.Engine().FilterRoot().GetChildCount(), 1) << "the root's server only";
}

TEST_F(ProfileTest, CredentialsAreProtectedInTheFile) {
    ASSERT_TRUE(m_doc.NewCrawl("http://a/", false));
    Settings().m_strPassword = "dXNlcjpzZWNyZXQ=";
    const std::string bytes = Store();
    EXPECT_EQ(bytes.find("dXNlcjpzZWNyZXQ="), std::string::npos) << "never in the clear";

    // The field's text holds a character no Base64 text has, so it is never taken for one.
    CArchiveReader ar(bytes);
    std::uint16_t schema;
    std::uint32_t flags;
    std::string skip, credential;
    // The && operators run the reads from left to right, which must follow the field order:
    // schema, address, filters, flags, both user names, then the password. Each text that is not
    // needed overwrites the last one in skip.
    ASSERT_TRUE(ar.ReadUInt16(schema) && ar.ReadString(skip) && ar.ReadString(skip) &&
                ar.ReadUInt32(flags) && ar.ReadString(skip) && ar.ReadString(skip) &&
                ar.ReadString(credential));
    EXPECT_NE(credential.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos)
        << credential;

    // Cleared first, so that the password compared below must have come from the file.
    Settings().m_strPassword.clear();
    ASSERT_TRUE(Load(bytes));
    EXPECT_EQ(Settings().m_strPassword, "dXNlcjpzZWNyZXQ=");

    // Another user's key (or a damaged text) opens nothing: the credential reads as empty.
    store::SetFolder(m_dir / "other-user");
    // A credential that cannot be opened does not make the load fail; only that field ends up
    // empty.
    ASSERT_TRUE(Load(bytes));
    EXPECT_EQ(Settings().m_strPassword, "");
    EXPECT_EQ(ReadCredentialText("~not base64!"), "");
}

TEST_F(ProfileTest, AnOldPlainCredentialIsReadAndSavedProtected) {
    const std::string plain = "dXNlcjpzZWNyZXQ=";
    // The schema number is 8 here too, so it cannot tell a plain credential from a protected one;
    // the text of the field itself has to.
    const std::string old = Bytes({0x08, 0x00}) + Str("http://old.example/") + Str("") +
                            Int32(0x7AC4DD) + Str("user") + Str("") + Str(plain) +
                            Str("cHMosVb0gYNerw==") + Int32(2) + Str("") + Int32(1800) +
                            Str(m_dir / "saved") + Str("") + Int32(0) + Str("");
    ASSERT_TRUE(Load(old));
    EXPECT_EQ(Settings().m_strPassword, plain);
    EXPECT_EQ(Settings().m_strProxyPassword, "cHMosVb0gYNerw==");
    const std::string again = Store();
    EXPECT_EQ(again.find(plain), std::string::npos);
    EXPECT_EQ(again.find("cHMosVb0gYNerw=="), std::string::npos);
    // Loading the newly stored bytes shows that the protected form still opens to the same
    // password.
    Settings().m_strPassword.clear();
    ASSERT_TRUE(Load(again));
    EXPECT_EQ(Settings().m_strPassword, plain);
}

TEST_F(ProfileTest, AFileThatIsNoProfileChangesNothing) {
    ASSERT_TRUE(m_doc.NewCrawl("http://kept.example/", false));
    // The good bytes hold 5 threads and kept.example, while the document goes on with 9 and
    // current.example. A load that applied some fields before it failed would therefore show up in
    // the loop below.
    Settings().m_nThreads = 5;
    const std::string good = Store();
    Settings().m_nThreads = 9;
    ASSERT_TRUE(m_doc.NewCrawl("http://current.example/", false));

    // Replacing the first two bytes changes only the schema. Swapped, they read as 0x0800, which
    // is 2048 and not 8; the plain text starts with "ht", which reads as 0x7468.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"schema 7", Bytes({0x07, 0x00}) + good.substr(2)},
        {"schema 8 in the other byte order", Bytes({0x00, 0x08}) + good.substr(2)},
        {"text", "http://example.org/\n"},
    };
    // Cut at every byte, so at every field boundary and inside every field.
    for (std::size_t n = 0; n < good.size(); ++n)
        cases.emplace_back("cut after " + std::to_string(n) + " bytes", good.substr(0, n));
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Load(bytes));
        EXPECT_EQ(m_doc.GetAddress(), "http://current.example/");
        EXPECT_EQ(Settings().m_nThreads, 9);
    }
    // The uncut bytes do load, so the refusals above come from the changed schema or the missing
    // bytes and not from the rest of the content.
    EXPECT_TRUE(Load(good));
    EXPECT_EQ(Settings().m_nThreads, 5);
}

TEST_F(ProfileTest, ValuesOutOfRangeAndControlCharactersAreHeldBack) {
    // Numbers out of range are corrected, not refused: 1000000 threads become 30, and a total time
    // of -5 and a delay of -1 both become 0. In the user agent, CR and LF turn into one space
    // each, hence the two spaces expected below; kept as they are, they would begin a new header
    // line.
    const std::string hostile = Bytes({0x08, 0x00}) + Str("http://h.example/") + Str("") +
                                Int32(0x7AC4DD | FLAG_STOPPING) + Str("") + Str("") + Str("") +
                                Str("") + Int32(1000000) + Str("") + Int32(-5) + Str("/tmp") +
                                Str("Agent\r\nCookie: x=1") + Int32(-1) + Str("");
    ASSERT_TRUE(Load(hostile));
    EXPECT_EQ(Settings().m_nThreads, 30);
    EXPECT_EQ(Settings().m_nMaxTotalTime, 0);
    EXPECT_EQ(Settings().m_nObjectDelay, 0);
    EXPECT_EQ(Settings().m_strUserAgent, "Agent  Cookie: x=1") << "no header of its own";
    EXPECT_FALSE(Settings().TestFlag(FLAG_STOPPING)) << "the stop bit belongs to this process";
}

TEST_F(ProfileTest, FilesAreOpenedSilentlyOrWithTheMessage) {
    ASSERT_TRUE(m_doc.NewCrawl("http://file.example/", false));
    ASSERT_TRUE(m_doc.SaveProfileFile(m_dir / "site.garn"));
    ASSERT_TRUE(m_doc.NewCrawl("http://elsewhere.example/", false));
    ASSERT_TRUE(m_doc.LoadProfileFile(m_dir / "site.garn"));
    EXPECT_EQ(m_doc.GetAddress(), "http://file.example/");

    WriteFileBytes(m_dir / "text.garn", "http://example.org/\n");
    // Wrong content and a missing file give the same result, false, so a caller of LoadProfileFile
    // cannot tell them apart.
    EXPECT_FALSE(m_doc.LoadProfileFile(m_dir / "text.garn"));
    EXPECT_FALSE(m_doc.LoadProfileFile(m_dir / "missing.garn"));
    EXPECT_TRUE(m_sink.Messages().empty()) << "LoadProfileFile says nothing";

    // OpenProfileFile is the variant that reports: the sink was still empty, so the one message
    // comes from this call.
    EXPECT_FALSE(m_doc.OpenProfileFile(m_dir / "text.garn"));
    ASSERT_EQ(m_sink.Messages().size(), 1u);
    EXPECT_EQ(m_sink.Messages()[0], "Unexpected file format.");
    EXPECT_TRUE(m_doc.OpenProfileFile(m_dir / "site.garn"));
}

TEST_F(ProfileTest, SavingNeedsAnHttpAddress) {
    ASSERT_TRUE(m_doc.NewCrawl("http://kept.example/", false));
    EXPECT_FALSE(m_doc.PrepareSaveProfile("ftp://files.example/"));
    ASSERT_EQ(m_sink.Messages().size(), 1u);
    EXPECT_EQ(m_sink.Messages()[0], "Invalid URL (ftp://files.example/). Cannot save profile.");
    // On success the new address is already in the document, before any file is written.
    EXPECT_TRUE(m_doc.PrepareSaveProfile("http://new.example/"));
    EXPECT_EQ(m_doc.GetAddress(), "http://new.example/");

    EXPECT_FALSE(m_doc.SaveProfileFile(m_dir / "no/such/folder/p.garn"));
    // The count goes from 1 to 2: the accepted address added no message, and the failed write
    // added one.
    EXPECT_EQ(m_sink.Messages().size(), 2u);
}

TEST_F(ProfileTest, TheSettingsOverrideOutlastsAProfile) {
    ASSERT_TRUE(m_doc.NewCrawl("http://a.example/", false));
    Settings().m_nThreads = 4;
    const std::string bytes = Store();
    // The override is set after the bytes were stored with 4 threads. The result is 1 only if it
    // runs after the loaded settings are applied; run earlier, it would be overwritten with 4.
    m_doc.SetRunOverride([](CCrawlEngine& e) { e.Settings().m_nThreads = 1; });
    ASSERT_TRUE(Load(bytes));
    EXPECT_EQ(Settings().m_nThreads, 1);
}

}  // namespace
