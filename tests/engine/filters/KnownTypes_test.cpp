// The known MIME types and the type list that offers them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/filters/CTypeListModel.h"
#include "engine/filters/KnownTypes.h"
#include "platform/SettingsStore.h"
#include "support/TempDir.h"

namespace {

// Exercises a set of MIME types kept as one text, joined by semicolons in a single settings value,
// and the sorted check list built from it. The fixture points the settings store at a temporary
// folder before each test and hands the same m_known to the list models. m_known is constructed
// before that folder is set, so it has to read the stored value on first use. A test that needs
// another stored value therefore writes it before the first Load.
class KnownTypesTest : public ::testing::Test {
protected:
    void SetUp() override { store::SetFolder(m_dir.Path()); }
    void TearDown() override { store::SetFolder(""); }

    std::vector<std::string> Items(const CTypeListModel& list) {
        std::vector<std::string> items;
        for (int i = 0; i < list.GetCount(); ++i)
            items.push_back(list.GetItem(i).m_strText);
        return items;
    }
    std::vector<std::string> Checked(const CTypeListModel& list) {
        std::vector<std::string> items;
        for (int i = 0; i < list.GetCount(); ++i)
            if (list.GetItem(i).m_bChecked)
                items.push_back(list.GetItem(i).m_strText);
        return items;
    }

    CTempDir m_dir;
    CKnownTypes m_known;
};

TEST_F(KnownTypesTest, AFirstRunOffersEightTypesSorted) {
    CTypeListModel list(m_known);
    list.Load();
    EXPECT_EQ(Items(list),
              (std::vector<std::string>{"application/zip", "audio/midi", "audio/wav", "image/gif",
                                        "image/jpeg", "text/html", "text/plain", "video/mpeg"}));
    EXPECT_TRUE(Checked(list).empty());
    EXPECT_EQ(store::GetKind("General", "Known File Types"), store::ValueKind::Missing)
        << "nothing written until the list grows or is stored";
}

TEST_F(KnownTypesTest, TypesAreAddedOnceAndKept) {
    struct Case {
        const char* type;
        bool added;
    };
    // The cases run in order on one m_known, so the second image/png is refused because the first
    // was added. A type is cut at the semicolon and trimmed, then searched for as plain text in
    // the whole list.
    const Case cases[] = {
        {"image/png", true},
        {"image/png", false},
        {"text/html; charset=UTF-8", false},  // its media type is known
        {"application/pdf ; x=1", true},      // added without its parameters
        {"text/h", false},                    // occurs in text/html
        {"Image/PNG", true},                  // the search is case-sensitive
        {"", false},
        {"; charset=x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(m_known.Add(c.type), c.added);
    }
    std::string expected =
        std::string(CKnownTypes::kStartingTypes) + ";image/png;application/pdf;Image/PNG";
    EXPECT_EQ(m_known.Load(), expected);
    EXPECT_EQ(store::GetString("General", "Known File Types"), expected) << "saved as it grew";

    // The next run reads them back, and the next list shows them.
    CKnownTypes nextRun;
    // nextRun shares no memory with m_known, so this text has to come from the store.
    EXPECT_EQ(nextRun.Load(), expected);
    CTypeListModel list(nextRun);
    list.Load();
    EXPECT_EQ(list.GetCount(), 11);
    EXPECT_GE(list.FindItem("image/png"), 0);
    EXPECT_GE(list.FindItem("application/pdf"), 0);
}

TEST_F(KnownTypesTest, AStoredListReplacesTheStartingSet) {
    store::SetString("General", "Known File Types", "b/x;;a/y;");
    // The stored text comes back as written, empty piece and trailing semicolon included, and is
    // not merged with the starting set.
    EXPECT_EQ(m_known.Load(), "b/x;;a/y;");
    CTypeListModel list(m_known);
    list.Load();
    // Cut at every ";": the empty piece in the middle is an item, the one at the end is not.
    EXPECT_EQ(Items(list), (std::vector<std::string>{"", "a/y", "b/x"}));
}

TEST_F(KnownTypesTest, TheListChecksTheChosenTypesAndStoresThemInLowerCase) {
    store::SetString("General", "Known File Types",
                     std::string(CKnownTypes::kStartingTypes) + ";text/h;Image/PNG");
    CTypeListModel list(m_known);
    // m_strChecked has to be set before Load, which decides each item's check by searching for the
    // item's text in it.
    list.m_strChecked = "text/html;image/gif";
    list.Load();
    EXPECT_EQ(Checked(list), (std::vector<std::string>{"image/gif", "text/h", "text/html"}))
        << "text/h occurs in the chosen text, so it is checked too";

    list.SetCheck(list.FindItem("text/h"), false);
    list.SetCheck(list.FindItem("Image/PNG"), true);
    list.Store();
    // Both results follow the list order, which ignores case: Image/PNG sorts after image/gif,
    // where a plain byte comparison would put it first. The ten items split into three here and
    // seven below.
    EXPECT_EQ(list.m_strChecked, "image/gif;image/png;text/html");
    EXPECT_EQ(list.m_strUnchecked,
              "application/zip;audio/midi;audio/wav;image/jpeg;text/h;text/plain;video/mpeg");
    EXPECT_TRUE(store::GetString("General", "Known File Types").has_value()) << "stored saves";

    // Stored in lower case, the upper-case item shows unchecked next time.
    list.Load();
    EXPECT_FALSE(list.GetItem(list.FindItem("Image/PNG")).m_bChecked);
    EXPECT_TRUE(list.GetItem(list.FindItem("image/gif")).m_bChecked);
}

TEST_F(KnownTypesTest, TheContextMenuChecksAllOrAMajorType) {
    store::SetString("General", "Known File Types",
                     std::string(CKnownTypes::kStartingTypes) + ";IMAGE/x-icon;plain");
    CTypeListModel list(m_known);
    list.Load();
    EXPECT_EQ(CTypeListModel::GetMajorType("image/gif"), "image");
    EXPECT_EQ(CTypeListModel::GetMajorType("plain"), "");

    int gif = list.FindItem("image/gif");
    std::vector<CTypeListModel::CMenuItem> menu = list.GetContextMenu(gif);
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[0].m_strText, "Check &All");
    EXPECT_EQ(menu[1].m_strText, "&Uncheck All");
    EXPECT_EQ(menu[2].m_strText, "Check 'image'");
    EXPECT_EQ(menu[3].m_strText, "Uncheck 'image'");
    EXPECT_EQ(static_cast<unsigned>(menu[2].m_nCommand), 32797u);
    EXPECT_EQ(static_cast<unsigned>(menu[3].m_nCommand), 32795u);
    EXPECT_TRUE(menu[2].m_bEnabled && menu[3].m_bEnabled);

    // The command takes the major type from the given row and applies it to every row of that
    // type, so unchecking from image/jpeg below also clears image/gif and IMAGE/x-icon.
    list.RunCommand(TypeListCommand::CheckType, gif);
    EXPECT_EQ(Checked(list), (std::vector<std::string>{"image/gif", "image/jpeg", "IMAGE/x-icon"}))
        << "major types compare without regard to case";
    list.RunCommand(TypeListCommand::UncheckType, list.FindItem("image/jpeg"));
    EXPECT_TRUE(Checked(list).empty());

    // Two cases without a major type: no selection at all, and an item with no slash. RunCommand
    // is called although the entries are disabled, which shows that it does not rely on the menu
    // to stop it.
    for (int selected : {-1, list.FindItem("plain")}) {
        SCOPED_TRACE(selected);
        menu = list.GetContextMenu(selected);
        EXPECT_EQ(menu[2].m_strText, "Check &Type");
        EXPECT_EQ(menu[3].m_strText, "Uncheck &Type");
        EXPECT_FALSE(menu[2].m_bEnabled || menu[3].m_bEnabled);
        list.RunCommand(TypeListCommand::CheckType, selected);
        EXPECT_TRUE(Checked(list).empty()) << "nothing happens";
    }

    list.RunCommand(TypeListCommand::CheckAll, -1);
    EXPECT_EQ(static_cast<int>(Checked(list).size()), list.GetCount());
    list.RunCommand(TypeListCommand::UncheckAll, -1);
    EXPECT_TRUE(Checked(list).empty());
}

TEST_F(KnownTypesTest, TheProcessWideListIsTheOneTheRequestsGrow) {
    // The process-wide object outlives a test, so it may still hold types from an earlier one.
    // Forget makes the next load read this test's store, and the call at the end keeps image/png
    // from reaching later tests.
    KnownTypes().Forget();
    EXPECT_EQ(LoadKnownTypes(), CKnownTypes::kStartingTypes);
    EXPECT_TRUE(AddKnownType("image/png"));
    EXPECT_FALSE(AddKnownType("image/png"));
    std::vector<std::string> types = GetKnownTypes();
    EXPECT_EQ(types.size(), 9u);
    // GetKnownTypes keeps the order of adding; in a sorted list video/mpeg would be last.
    EXPECT_EQ(types.back(), "image/png");
    KnownTypes().Forget();
}

}  // namespace
