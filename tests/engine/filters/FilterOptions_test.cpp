// What the terminal program's filter options call.
#include <gtest/gtest.h>

#include <string>

#include "app/CSitegarnerDoc.h"
#include "app/FilterOptions.h"
#include "engine/CCrawlEngine.h"
#include "engine/filters/CFilter.h"
#include "engine/filters/SavedFilters.h"
#include "platform/SettingsStore.h"
#include "support/TestState.h"
#include "support/TempDir.h"

namespace {

// Runs the calls behind the filter options against the engine of one document: setting the tree
// from text, loading a saved filter by name, and exporting and importing the saved filters. Each
// case starts from the default filter tree and a settings folder inside a temporary directory. The
// store's folder is set outside the fixture's members, so TearDown has to change it again. The
// failing calls checked here return false with a message in the error string, and a refused tree
// or name leaves the tree as it was.
class FilterOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessStateForTest();
        m_doc.Engine().Settings().m_strSaveDirectory = m_dir.Path();
        store::SetFolder(m_dir / "settings");
        InstallDefaultFilterTree(Root());
    }
    void TearDown() override { store::SetFolder(""); }
    CFilter& Root() { return m_doc.Engine().FilterRoot(); }

    CTempDir m_dir;
    CSitegarnerDoc m_doc;
};

TEST_F(FilterOptionsTest, ATreeTextReplacesTheTreeOnlyWhenItReadsWhole) {
    std::string error;
    EXPECT_TRUE(SetFilterTreeFromText(m_doc.Engine(), "{6;2;1}{8;0;.gif}", error)) << error;
    EXPECT_EQ(Root().ToTreeText(), "{6;2;1}{8;0;.gif}");

    EXPECT_FALSE(SetFilterTreeFromText(m_doc.Engine(), "{6;2;1}{12;x}{3;1}", error));
    EXPECT_EQ(Root().ToTreeText(), "{6;2;1}{8;0;.gif}") << "the tree as it was";
    // Positions count from 1: "{6;2;1}" takes characters 1 to 7, so the entry that cannot be read
    // opens at character 8.
    EXPECT_NE(error.find("character 8"), std::string::npos) << error;
    EXPECT_NE(error.find("{12;x}"), std::string::npos) << error;

    EXPECT_TRUE(SetFilterTreeFromText(m_doc.Engine(), "", error));
    EXPECT_EQ(Root().GetChildCount(), 0) << "an empty text: no filters";
}

TEST_F(FilterOptionsTest, ASavedFilterIsLoadedByName) {
    store::SetString(kSavedFiltersSection, "images", "{8;0;.gif,.jpg}");
    // A depth entry needs a limit and a flag; "3" alone fails, so this text never reads whole.
    store::SetString(kSavedFiltersSection, "broken", "{6;3}{5;1;cgi}");
    std::string error;
    EXPECT_TRUE(LoadFilterByName(m_doc.Engine(), "images", error)) << error;
    EXPECT_EQ(Root().ToTreeText(), "{8;0;.gif,.jpg}");
    EXPECT_EQ(GetLastFilterName(), "images");

    EXPECT_FALSE(LoadFilterByName(m_doc.Engine(), "nowhere", error));
    EXPECT_EQ(error, "There is no saved filter named 'nowhere'.");
    EXPECT_FALSE(LoadFilterByName(m_doc.Engine(), "broken", error));
    EXPECT_NE(error.find("'broken' could not be read"), std::string::npos) << error;
    EXPECT_EQ(Root().ToTreeText(), "{8;0;.gif,.jpg}");
    // The last name changes only with a load that succeeds, so neither the missing nor the broken
    // filter replaces "images".
    EXPECT_EQ(GetLastFilterName(), "images");
}

TEST_F(FilterOptionsTest, FiltersGoOutToAFileAndComeBack) {
    int count = -1;
    std::string error;
    std::string path = m_dir / "out.txt";
    EXPECT_FALSE(ExportFiltersTo(path, count, error));
    EXPECT_EQ(error, "There are no saved filters to export!");

    store::SetString(kSavedFiltersSection, "one", "{6;1;1}");
    store::SetString(kSavedFiltersSection, "two", "{3;1}");
    EXPECT_TRUE(ExportFiltersTo(path, count, error)) << error;
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(ExportFiltersTo(m_dir / "missing/out.txt", count, error));
    EXPECT_NE(error.find("Unable to write"), std::string::npos);

    // Another folder holds neither "one" nor "two", so what is found after the import can only
    // come from the file.
    store::SetFolder(m_dir / "elsewhere");
    EXPECT_TRUE(ImportFiltersFrom(path, count, error)) << error;
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ReadSavedFilter("two"), "{3;1}");
    EXPECT_FALSE(ImportFiltersFrom(m_dir / "missing.txt", count, error));
    EXPECT_NE(error.find("Unable to open"), std::string::npos);
}

}  // namespace
