// Saved filters through a real settings store, and the export file on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/Log.h"
#include "common/MessageBox.h"
#include "engine/filters/CFilter.h"
#include "engine/filters/SavedFilters.h"
#include "platform/SettingsStore.h"
#include "platform/Shell.h"
#include "support/TempDir.h"

namespace {

// Records the boxes shown and answers them as told.
class CAnsweringSink : public IMessageSink {
public:
    // The answer is read at the time of the call, so a test can change m_nAnswer between two
    // calls. Boxes pile up in m_boxes until a test clears them.
    MessageBoxAnswer MessageBox(const std::string& text, MessageBoxType type) override {
        m_boxes.emplace_back(text, type);
        return m_nAnswer;
    }
    std::vector<std::pair<std::string, MessageBoxType>> m_boxes;
    MessageBoxAnswer m_nAnswer = MessageBoxAnswer::IDYES;
};

// The store lives in a subfolder of m_dir, which leaves m_dir itself free for the export and
// import files. The log queue is shared by the process and emptied before each test, so earlier
// tests do not add to the line counts.
class SavedFiltersTest : public ::testing::Test {
protected:
    void SetUp() override {
        store::SetFolder(m_dir / "settings");
        GetLogQueue().Clear();
    }
    void TearDown() override { store::SetFolder(""); }

    // Makes the tree of the text the current one.
    void Tree(const std::string& text) { ASSERT_TRUE(ReplaceFilterTree(m_root, text)) << text; }
    std::string General(const char* name) {
        return store::GetString("General", name).value_or("<missing>");
    }
    // Takes the lines out of the queue, so a second call returns just what was logged since the
    // first.
    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        std::string line;
        while (GetLogQueue().PopFront(line))
            lines.push_back(line);
        return lines;
    }

    CTempDir m_dir;
    CNoFilter m_root;
    CAnsweringSink m_sink;
};

const char* const kOverwrite =
    "This filter already exists - are you sure you want to overwrite it?";

// SaveFilter asks when the name already holds a text, and keeps the old one unless the answer is
// Yes. Without a sink there can be no answer, and that counts as No.
TEST_F(SavedFiltersTest, SaveWritesTheTreeAndAsksBeforeOverwriting) {
    Tree("{6;3;1{5;1;cgi}}");
    EXPECT_TRUE(SaveFilter(m_root, "shallow", &m_sink));
    EXPECT_TRUE(m_sink.m_boxes.empty()) << "a new name is saved without a question";
    EXPECT_EQ(ReadSavedFilter("shallow"), "{6;3;1{5;1;cgi}}");
    EXPECT_EQ(General("Last Filter Name"), "shallow");
    EXPECT_EQ(GetLastFilterName(), "shallow");

    Tree("{3;1}");
    m_sink.m_nAnswer = MessageBoxAnswer::IDNO;
    EXPECT_FALSE(SaveFilter(m_root, "shallow", &m_sink)) << "No: the dialog stays open";
    ASSERT_EQ(m_sink.m_boxes.size(), 1u);
    EXPECT_EQ(m_sink.m_boxes[0].first, kOverwrite);
    EXPECT_EQ(ButtonsOf(m_sink.m_boxes[0].second), MessageBoxType::MB_YESNO);
    EXPECT_EQ(ReadSavedFilter("shallow"), "{6;3;1{5;1;cgi}}");
    EXPECT_FALSE(SaveFilter(m_root, "shallow", nullptr)) << "no one to ask: nothing replaced";

    m_sink.m_nAnswer = MessageBoxAnswer::IDYES;
    EXPECT_TRUE(SaveFilter(m_root, "shallow", &m_sink));
    EXPECT_EQ(ReadSavedFilter("shallow"), "{3;1}");
}

TEST_F(SavedFiltersTest, AnyNameIsAcceptedAndAnEmptyTreeIsSavedEmpty) {
    Tree("{7;5}");
    // Names that a store could mistake for its own syntax or for a path. An escaping scheme that
    // decodes once too often would merge % and %25; seven names saved and seven listed show that
    // none collide.
    for (const std::string name : {"", "a=b", "with/slash", "back\\slash", "%", "%25", "ünï"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(SaveFilter(m_root, name, &m_sink));
        EXPECT_EQ(ReadSavedFilter(name), "{7;5}");
    }
    std::vector<std::string> names = ListSavedFilters();
    EXPECT_EQ(names.size(), 7u);
    EXPECT_NE(std::find(names.begin(), names.end(), ""), names.end());
    EXPECT_EQ(store::ListValues("").size(), 0u) << "the empty name stays inside its section";

    // An empty tree saves an empty value, which Load ignores.
    CNoFilter empty;
    // The question depends on the stored text, not on the name existing: "nothing" is saved empty
    // here and then replaced without a box.
    EXPECT_TRUE(SaveFilter(empty, "nothing", &m_sink));
    EXPECT_EQ(store::GetString(kSavedFiltersSection, "nothing"), "");
    EXPECT_TRUE(SaveFilter(m_root, "nothing", &m_sink)) << "an empty filter is overwritten";
    EXPECT_TRUE(m_sink.m_boxes.empty());
}

TEST_F(SavedFiltersTest, LoadReplacesTheTreeByTheSavedOne) {
    Tree("{6;3;1{5;1;cgi}}{4;text/html}");
    ASSERT_TRUE(SaveFilter(m_root, "site", &m_sink));
    store::SetString(kSavedFiltersSection, "empty", "");
    store::SetString(kSavedFiltersSection, "broken", "{6;3}{5;1;cgi}");
    store::SetString(kSavedFiltersSection, "unknown", "{12;x}{6;3;1}");
    // SaveFilter has just set this name; without removing it the checks below could not tell
    // whether LoadSavedFilter wrote it.
    store::Remove("General", "Last Filter Name");

    Tree("{3;1}");
    EXPECT_EQ(LoadSavedFilter(m_root, "missing"), LoadFilterResult::Empty);
    EXPECT_EQ(LoadSavedFilter(m_root, "empty"), LoadFilterResult::Empty);
    EXPECT_EQ(m_root.ToTreeText(), "{3;1}") << "an empty filter changes nothing";
    EXPECT_EQ(General("Last Filter Name"), "<missing>");

    EXPECT_EQ(LoadSavedFilter(m_root, "site"), LoadFilterResult::Loaded);
    EXPECT_EQ(m_root.ToTreeText(), "{6;3;1{5;1;cgi}}{4;text/html}");
    EXPECT_EQ(General("Last Filter Name"), "site");
    EXPECT_TRUE(LogLines().empty());

    // What cannot be read is left out, and the log says so once.
    EXPECT_EQ(LoadSavedFilter(m_root, "broken"), LoadFilterResult::Incomplete);
    // The stored text was {6;3}{5;1;cgi}: its first filter survives, written back as {6;3;1}, and
    // the second is lost.
    EXPECT_EQ(m_root.ToTreeText(), "{6;3;1}");
    EXPECT_EQ(General("Last Filter Name"), "broken");
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("'broken'"), std::string::npos) << lines[0];

    // A text that gives no filter at all still replaces the tree, but is no name to remember.
    EXPECT_EQ(LoadSavedFilter(m_root, "unknown"), LoadFilterResult::Incomplete);
    // {12;x} stops the reading, so the well-formed {6;3;1} after it is not added either.
    EXPECT_EQ(m_root.GetChildCount(), 0);
    EXPECT_EQ(General("Last Filter Name"), "broken");
}

TEST_F(SavedFiltersTest, TheSelectDialogListsSortsAndDeletes) {
    for (const char* name : {"beta", "Alpha", "gamma", "delta"})
        store::SetString(kSavedFiltersSection, name, "{0;}");
    CSelectFilterModel dialog;
    dialog.Fill();
    EXPECT_EQ(dialog.GetNames(), (std::vector<std::string>{"Alpha", "beta", "delta", "gamma"}));
    EXPECT_FALSE(dialog.CanChoose()) << "OK and Delete wait for a selection";
    EXPECT_STREQ(dialog.GetCancelText(), "Cancel");

    dialog.Select(1);
    EXPECT_TRUE(dialog.CanChoose());
    // Deletes from the store at once, without waiting for OK: the next line already reads beta
    // back as empty. The selection keeps its index, 1, which held beta and now holds delta.
    dialog.DeleteSelected();
    EXPECT_EQ(ReadSavedFilter("beta"), "");
    EXPECT_EQ(dialog.GetNames(), (std::vector<std::string>{"Alpha", "delta", "gamma"}));
    EXPECT_EQ(dialog.GetSelectedName(), "delta") << "the name that moved up is selected";
    EXPECT_STREQ(dialog.GetCancelText(), "&Close");

    // Index 2 is gamma, the last of three. Two names remain, so that index is past the end and the
    // selection is dropped.
    dialog.Select(2);
    dialog.DeleteSelected();
    EXPECT_EQ(dialog.GetSelection(), -1) << "the last one deleted: nothing below to select";
    EXPECT_FALSE(dialog.CanChoose());
    EXPECT_EQ(dialog.GetNames().size(), 2u);
}

TEST_F(SavedFiltersTest, ExportWritesOneLinePerFilter) {
    // With nothing to export, no file is created and no path is remembered, so the proposal below
    // is still the desktop pattern.
    EXPECT_EQ(ExportSavedFilters(m_dir / "none.txt", &m_sink), ExportResult::NothingToExport);
    ASSERT_EQ(m_sink.m_boxes.size(), 1u);
    EXPECT_EQ(m_sink.m_boxes[0].first, "There are no saved filters to export!");
    EXPECT_EQ(ButtonsOf(m_sink.m_boxes[0].second), MessageBoxType::MB_OK);
    EXPECT_FALSE(FileExists(m_dir / "none.txt"));
    EXPECT_EQ(General("Last Filter Export"), "<missing>");
    EXPECT_EQ(ProposedExportPath(), shell::GetDesktopFolder() + "/*.txt");

    // 300 characters of tree text: listed and exported like any other.
    std::string longText = "{5;1;" + std::string(300, 'w') + "}";
    store::SetString(kSavedFiltersSection, "a=b", "{6;3;1}");
    store::SetString(kSavedFiltersSection, "empty", "");
    store::SetString(kSavedFiltersSection, "long", longText);
    store::SetString(kSavedFiltersSection, "z", "{3;0}");
    int exported = 0;
    std::string path = m_dir / "filters.txt";
    WriteFileBytes(path, "old content that is replaced\n");
    EXPECT_EQ(ExportSavedFilters(path, &m_sink, &exported), ExportResult::Written);
    EXPECT_EQ(exported, 3);
    // Four filters are stored and three written, as the empty one is skipped. The equals sign in
    // the name a=b is not escaped, which matters when the file is read back.
    EXPECT_EQ(ReadFileBytes(path), "a=b={6;3;1}\nlong=" + longText + "\nz={3;0}\n");
    EXPECT_EQ(General("Last Filter Export"), path);
    EXPECT_EQ(ProposedExportPath(), path);

    // A failed write is reported by the result alone. The path is still remembered, unlike in the
    // case with nothing to export.
    std::string unwritable = m_dir / "no/such/folder/f.txt";
    m_sink.m_boxes.clear();
    EXPECT_EQ(ExportSavedFilters(unwritable, &m_sink), ExportResult::NotWritten);
    EXPECT_TRUE(m_sink.m_boxes.empty()) << "nothing is said";
    EXPECT_EQ(General("Last Filter Export"), unwritable);
}

TEST_F(SavedFiltersTest, ImportSavesEveryLineWithAnEqualsSign) {
    store::SetString(kSavedFiltersSection, "kept", "{3;1}");
    store::SetString(kSavedFiltersSection, "replaced", "{3;1}");
    Tree("{7;5}");
    std::string longText = "{5;1;" + std::string(300, 'w') + "}";
    std::string path = m_dir / "in.txt";
    // Of the eight lines, six hold an equals sign and are imported, one is skipped, and the blank
    // one counts as neither. The byte-order mark is a literal of its own because the f of "first"
    // is a hex digit and would otherwise be read as part of the \xBF escape.
    WriteFileBytes(path,
                   "\xEF\xBB\xBF"
                   "first={6;2;1}\r\n"
                   "no equals sign here\n"
                   "\n"
                   "replaced={4;image/gif}\n"
                   "a=b={6;3;1}\n"
                   "long=" +
                       longText +
                       "\n"
                       "=nameless\n"
                       "last={0;}");
    EXPECT_EQ(ProposedImportPath(), shell::GetDesktopFolder() + "/*.txt");
    CImportResult result = ImportSavedFilters(path);
    EXPECT_TRUE(result.m_bOpened);
    EXPECT_EQ(result.m_nImported, 6);
    EXPECT_EQ(result.m_nSkipped, 1);
    EXPECT_EQ(ReadSavedFilter("first"), "{6;2;1}") << "CR LF line ends and the mark go";
    EXPECT_EQ(ReadSavedFilter("replaced"), "{4;image/gif}") << "replaced without a question";
    EXPECT_EQ(ReadSavedFilter("kept"), "{3;1}");
    EXPECT_EQ(ReadSavedFilter("a"), "b={6;3;1}") << "the name ends at the first \"=\"";
    EXPECT_EQ(ReadSavedFilter("long"), longText);
    EXPECT_EQ(ReadSavedFilter(""), "nameless");
    EXPECT_EQ(ReadSavedFilter("last"), "{0;}") << "a last line without a line end";
    EXPECT_EQ(m_root.ToTreeText(), "{7;5}") << "the current tree is not changed";
    EXPECT_EQ(General("Last Filter Import"), path);
    EXPECT_EQ(ProposedImportPath(), path);
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 1u) << "the skipped line is reported once";
    EXPECT_NE(lines[0].find("1 lines"), std::string::npos) << lines[0];

    // The long one can be loaded by name and is listed.
    EXPECT_EQ(LoadSavedFilter(m_root, "long"), LoadFilterResult::Loaded);
    CSelectFilterModel dialog;
    dialog.Fill();
    // begin and end come from separate GetNames calls, so this relies on it returning a reference
    // to one and the same vector.
    EXPECT_NE(std::find(dialog.GetNames().begin(), dialog.GetNames().end(), "long"),
              dialog.GetNames().end());

    CImportResult missing = ImportSavedFilters(m_dir / "missing.txt");
    EXPECT_FALSE(missing.m_bOpened);
    EXPECT_EQ(missing.m_nImported, 0);
    EXPECT_EQ(General("Last Filter Import"), m_dir / "missing.txt");
}

// All but one come back unchanged. The line written for x=y is x=y={8;0;.gif,.jpg}, and import
// cuts at the first equals sign, so it returns as the name x with the text y={8;0;.gif,.jpg}.
TEST_F(SavedFiltersTest, ExportThenImportGivesTheSameFilters) {
    const std::vector<std::pair<std::string, std::string>> filters = {
        {"depth", "{6;3;1{5;1;cgi}}"},
        {"x=y", "{8;0;.gif,.jpg}"},
        {"dates", "{2;1,36700.500000}{10;7}"},
        {"long", "{5;1;" + std::string(400, 'q') + "}{4;text/html;image/gif}"},
    };
    for (const auto& [name, text] : filters)
        store::SetString(kSavedFiltersSection, name, text);
    std::string path = m_dir / "round.txt";
    int exported = 0;
    ASSERT_EQ(ExportSavedFilters(path, &m_sink, &exported), ExportResult::Written);
    EXPECT_EQ(exported, 4);

    // Import goes to a different folder, so what is read back comes from the file and not from the
    // filters stored above.
    store::SetFolder(m_dir / "other settings");
    CImportResult result = ImportSavedFilters(path);
    EXPECT_EQ(result.m_nImported, 4);
    EXPECT_EQ(ReadSavedFilter("depth"), "{6;3;1{5;1;cgi}}");
    EXPECT_EQ(ReadSavedFilter("x"), "y={8;0;.gif,.jpg}") << "imported under the part before \"=\"";
    EXPECT_EQ(ReadSavedFilter("dates"), "{2;1,36700.500000}{10;7}");
    EXPECT_EQ(ReadSavedFilter("long"), filters[3].second);
}

// The text repeats {0; without closing it, and a brace inside an open filter starts a child, so
// each sits in the one before. At three bytes apiece it takes 3,495,254 of them to reach 10 MiB
// (10,485,762 bytes). A reader that recursed through all those levels could exhaust the stack.
TEST_F(SavedFiltersTest, AHugeImportedLineIsStoredAndReadBoundedly) {
    std::string huge = "{0;";
    while (huge.size() < 10 * 1024 * 1024)
        huge += "{0;";
    std::string path = m_dir / "huge.txt";
    WriteFileBytes(path, "huge=" + huge + "\n");
    ASSERT_EQ(ImportSavedFilters(path).m_nImported, 1);
    EXPECT_EQ(LoadSavedFilter(m_root, "huge"), LoadFilterResult::Incomplete);
    // The outermost filter is kept at the root, and the whole text costs one log line, however
    // many filters stay open.
    EXPECT_EQ(m_root.GetChildCount(), 1);
    EXPECT_EQ(LogLines().size(), 1u);
}

}  // namespace
