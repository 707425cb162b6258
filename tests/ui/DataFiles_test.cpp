#include <filesystem>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include "support/TempDir.h"
#include "ui/Help.h"

namespace {

void StartApp() {
    static int argc = 1;
    static char name[] = "test_ui_data";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

void WriteData(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFileBytes(path, "<html></html>");
}

QString Q(const std::string& path) {
    return QDir::cleanPath(QString::fromStdString(path));
}

TEST(DataFiles, TheFolderOfTheInstalledProgramComesFirst) {
    StartApp();
    QStringList folders = DataFolders();
    ASSERT_FALSE(folders.isEmpty());
    // A program in PREFIX/bin reads PREFIX/share/sitegarner, wherever the prefix is.
    EXPECT_EQ(folders.front(),
              QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/sitegarner"));
}

TEST(DataFiles, ADesktopDataFolderIsSearchedTheUsersOwnFirst) {
    StartApp();
    CTempDir home, system, other;
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home.Path()));
    qputenv("XDG_DATA_DIRS", QByteArray::fromStdString(other.Path() + ":" + system.Path()));

    WriteData(system / "sitegarner/help/only-installed.html");
    EXPECT_EQ(FindDataFile("help/only-installed.html"),
              Q(system / "sitegarner/help/only-installed.html"));
    WriteData(other / "sitegarner/help/only-installed.html");
    EXPECT_EQ(FindDataFile("help/only-installed.html"),
              Q(other / "sitegarner/help/only-installed.html"));
    WriteData(home / "sitegarner/help/only-installed.html");
    EXPECT_EQ(FindDataFile("help/only-installed.html"),
              Q(home / "sitegarner/help/only-installed.html"));
    // Another program's data in the same folder is not ours.
    WriteData(system / "elsewhere/help/theirs.html");
    EXPECT_TRUE(FindDataFile("help/theirs.html").isEmpty());

    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DATA_DIRS");
}

}  // namespace
