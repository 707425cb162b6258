/*
 * Checks that text sealed by Protect is opened again by Unprotect, and that damaged input or a
 * wrong or absent key gives nullopt instead of text. The fixture points the store at a temporary
 * folder before each test body, and the key file lives beside the store, so a test begins without
 * a key and its first Protect call creates one. Several tests then alter or delete that file, so
 * the order of sealing, tampering and opening matters.
 */
#include "platform/Protect.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/SettingsStore.h"
#include "support/TempDir.h"

namespace {

class ProtectTest : public ::testing::Test {
protected:
    void SetUp() override { store::SetFolder(m_dir.Path()); }
    void TearDown() override { store::SetFolder(""); }

    CTempDir m_dir;
};

TEST_F(ProtectTest, SealedTextOpensAgainAndHidesThePlainText) {
    const std::string plain = "dXNlcjpzZWNyZXQ=";
    auto first = protect::Protect(plain);
    auto second = protect::Protect(plain);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->find(plain), std::string::npos);
    EXPECT_NE(*first, *second) << "each seal has its own nonce";
    EXPECT_EQ(protect::Unprotect(*first), plain);
    EXPECT_EQ(protect::Unprotect(*second), plain);
    EXPECT_EQ(protect::Unprotect(*protect::Protect("")), "");
}

TEST_F(ProtectTest, KeyFileIsPrivateAndBesideTheStore) {
    EXPECT_FALSE(FileExists(protect::GetKeyFilePath()));
    ASSERT_TRUE(protect::Protect("x"));
    EXPECT_EQ(protect::GetKeyFilePath(), store::GetFolder() + "/Sitegarner.key");
    struct stat info {};
    ASSERT_EQ(stat(protect::GetKeyFilePath().c_str(), &info), 0);
    // st_mode also carries the file type, so the mask keeps just the permission bits: 0600 is read
    // and write for the owner, nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A key file others could read is tightened when it is next used.
    chmod(protect::GetKeyFilePath().c_str(), 0644);
    ASSERT_TRUE(protect::Protect("x"));
    ASSERT_EQ(stat(protect::GetKeyFilePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ProtectTest, DamagedOrForeignBytesDoNotOpen) {
    std::string sealed = *protect::Protect("dXNlcjpwdw==");
    std::string key = ReadFileBytes(protect::GetKeyFilePath());

    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string flipped = sealed;
    // Flips the lowest bit of the last byte and keeps the length, so the rejection has to come
    // from the content and not from a size check.
    flipped.back() = static_cast<char>(flipped.back() ^ 1);
    const Case cases[] = {
        {"one bit changed", flipped},
        {"cut short", sealed.substr(0, sealed.size() - 1)},
        {"shorter than a nonce", sealed.substr(0, 10)},
        {"empty", ""},
        {"clear text", "dXNlcjpwdw=="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(protect::Unprotect(c.bytes), std::nullopt);
    }

    // Another user's key: same file, different bytes.
    std::string otherKey = key;
    // XOR with a nonzero constant changes each byte but not the length, so the file still has a
    // usable key's size and the failure comes from the key's value.
    for (char& c : otherKey)
        c = static_cast<char>(c ^ 0x5A);
    WriteFileBytes(protect::GetKeyFilePath(), otherKey);
    EXPECT_EQ(protect::Unprotect(sealed), std::nullopt);
}

TEST_F(ProtectTest, NoUsableKeyMeansNothingIsSealedOrOpened) {
    std::string sealed = *protect::Protect("secret");
    std::remove(protect::GetKeyFilePath().c_str());
    EXPECT_EQ(protect::Unprotect(sealed), std::nullopt);
    EXPECT_FALSE(FileExists(protect::GetKeyFilePath())) << "opening never creates a key";

    // A damaged key file is left alone rather than replaced.
    WriteFileBytes(protect::GetKeyFilePath(), "short");
    EXPECT_EQ(protect::Protect("secret"), std::nullopt);
    EXPECT_EQ(ReadFileBytes(protect::GetKeyFilePath()), "short");
}

}  // namespace
