/*
 * Checks the dialogs that save, load and delete named filters, and the export and import of the
 * whole set. Saved filters are texts in the "Saved Filters" section of the settings store, so the
 * tests write there directly and read back what the dialogs did. Menu actions open their dialogs
 * from within trigger(), which is why each test registers its handler or chooser answer before it
 * triggers the action. Loading and saving work on the engine's filter tree, while import touches
 * the store alone.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "app/CSitegarnerDoc.h"
#include "engine/CCrawlEngine.h"
#include "engine/filters/CFilter.h"
#include "engine/filters/SavedFilters.h"
#include "platform/Shell.h"
#include "platform/SettingsStore.h"
#include "support/TempDir.h"
#include "ui/CFilterBar.h"
#include "ui/CMainFrame.h"
#include "ui/CNodeTreeCtrl.h"
#include "ui/CSaveFilterDlg.h"
#include "ui/CSelectFilterDlg.h"
#include "ui/Choosers.h"
#include "ui/UiUtil.h"
#include "UiTestEnv.h"

namespace {

class SavedFilterDlgsTest : public UiTest {
protected:
    void TearDown() override {
        // The answers set by the tests capture local variables by reference, so none may stay
        // installed after its test has returned.
        choosers::SetAnswerForTest({});
        UiTest::TearDown();
    }
    // Gives the names in the order of the rows, so comparing the result checks the sorting as well
    // as the content.
    static QStringList Names(const CSelectFilterDlg& dialog) {
        QStringList names;
        for (int i = 0; i < dialog.List()->count(); ++i)
            names << dialog.List()->item(i)->text();
        return names;
    }
};

TEST_F(SavedFilterDlgsTest, DeletingTheLastNameLeavesNoSelectionAndACloseButton) {
    // Stored out of order, so that the list read below shows the dialog's own sorting.
    store::SetString("Saved Filters", "beta", "{6;3;1}");
    store::SetString("Saved Filters", "Alpha", "{9;0;1}");
    store::SetString("Saved Filters", "gamma", "{7;20}");
    CSelectFilterDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Select Filter");
    EXPECT_EQ(Names(dialog), (QStringList{"Alpha", "beta", "gamma"}));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_FALSE(dialog.DeleteButton()->isEnabled());
    EXPECT_EQ(dialog.CancelButton()->text(), "Cancel");

    dialog.List()->setCurrentRow(1);
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    EXPECT_TRUE(dialog.DeleteButton()->isEnabled());
    // Row 1 is "beta". Its removal moves "gamma" up from row 2 into row 1, where the selection
    // stays. The entry leaves the store at once, not when the dialog is accepted.
    dialog.DeleteButton()->click();
    EXPECT_EQ(Names(dialog), (QStringList{"Alpha", "gamma"}));
    EXPECT_EQ(dialog.List()->currentRow(), 1) << "the name that moved up is selected";
    EXPECT_EQ(dialog.CancelButton()->text(), "&Close");
    EXPECT_EQ(ReadSavedFilter("beta"), "");

    // Row 1 is now "gamma", the last row. Nothing moves up into its place, so the selection is
    // dropped even though "Alpha" is still there in row 0.
    dialog.DeleteButton()->click();
    EXPECT_EQ(Names(dialog), QStringList{"Alpha"});
    EXPECT_EQ(dialog.List()->currentRow(), -1) << "the last name went: nothing to select";
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_FALSE(dialog.DeleteButton()->isEnabled());
    EXPECT_EQ(dialog.CancelButton()->text(), "&Close");
}

TEST_F(SavedFilterDlgsTest, LoadReplacesTheTreeAndNamesTheLastFilter) {
    Start();
    store::SetString("Saved Filters", "deep", "{6;5;1{5;1;cgi}}");
    store::SetString("Saved Filters", "empty", "");
    CFilter& root = Doc().Engine().FilterRoot();
    // The handler has to be in place before the action is triggered, because it runs while the
    // dialog is open and trigger() comes back only once the dialog has closed.
    OnNextDialog<CSelectFilterDlg>([](CSelectFilterDlg& dialog) {
        QListWidgetItem* item = dialog.List()->findItems("deep", Qt::MatchExactly).value(0);
        ASSERT_NE(item, nullptr);
        dialog.List()->setCurrentItem(item);
        // The signal is sent by hand and accept() is not called, so the load that follows shows
        // that a double click alone confirms the choice.
        emit dialog.List()->itemDoubleClicked(item);
    });
    Frame().Action(cmd::FilterLoad)->trigger();
    EXPECT_EQ(root.ToTreeText(), "{6;5;1{5;1;cgi}}");
    EXPECT_EQ(GetLastFilterName(), "deep");
    // The top item stands for the root of the tree. Of the two nested filters only the outer one,
    // "{6;5;1...}", is its direct child; the inner "{5;1;cgi}" belongs one level further down.
    QTreeWidgetItem* top = Frame().FilterBar()->Tree()->topLevelItem(0);
    ASSERT_EQ(top->childCount(), 1);
    EXPECT_EQ(top->child(0)->text(0), "Links at a depth less than 5");
    EXPECT_EQ(store::GetString("General", "Last Filter").value_or(""), "{6;5;1{5;1;cgi}}");

    OnNextDialog<CSelectFilterDlg>([](CSelectFilterDlg& dialog) {
        dialog.List()->setCurrentItem(dialog.List()->findItems("empty", Qt::MatchExactly).value(0));
        dialog.accept();
    });
    Frame().Action(cmd::FilterLoad)->trigger();
    EXPECT_EQ(root.ToTreeText(), "{6;5;1{5;1;cgi}}") << "an empty saved filter changes nothing";
    EXPECT_EQ(GetLastFilterName(), "deep");
}

TEST_F(SavedFilterDlgsTest, SaveAsksBeforeOverwritingAndNoKeepsTheDialogOpen) {
    Start();
    WriteGeneralString("Last Filter Name", "mine");
    store::SetString("Saved Filters", "mine", "{7;5}");
    CFilter& root = Doc().Engine().FilterRoot();
    // The tree differs from the text stored under "mine", so the store shows whether an overwrite
    // took place: "{7;5}" means not yet, "{6;2;1}" means it did.
    ReplaceFilterTree(root, "{6;2;1}");
    QStringList asked;
    OnNextDialog<CSaveFilterDlg>([&](CSaveFilterDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Save Filter");
        EXPECT_EQ(dialog.NameField()->text(), "mine") << "the last name";
        // The question comes up inside accept(), so its handler is registered first. One handler
        // serves one box, which is why the second attempt registers another.
        OnNextDialog<QMessageBox>([&](QMessageBox& box) {
            asked << box.text();
            box.button(QMessageBox::No)->click();
        });
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible()) << "No keeps the dialog open";
        EXPECT_EQ(ReadSavedFilter("mine"), "{7;5}");
        OnNextDialog<QMessageBox>([&](QMessageBox& box) {
            asked << box.text();
            box.button(QMessageBox::Yes)->click();
        });
        dialog.accept();
    });
    Frame().Action(cmd::FilterSave)->trigger();
    // Two calls of accept() gave two questions with the same text, the first answered No and the
    // second Yes.
    EXPECT_EQ(asked, QStringList(2,
                                 "This filter already exists - are you sure you want to "
                                 "overwrite it?"));
    EXPECT_EQ(ReadSavedFilter("mine"), "{6;2;1}");

    // A new name is saved without a question and becomes the last name.
    OnNextDialog<CSaveFilterDlg>([&](CSaveFilterDlg& dialog) {
        dialog.NameField()->setText("fresh");
        dialog.accept();
    });
    CDialogAnswerer answerer;
    Frame().Action(cmd::FilterSave)->trigger();
    EXPECT_EQ(ReadSavedFilter("fresh"), "{6;2;1}");
    EXPECT_EQ(GetLastFilterName(), "fresh");
}

TEST_F(SavedFilterDlgsTest, ExportAndImportGoThroughTheirFileChoosers) {
    Start();
    // Closes the notice with Ok and keeps its text, which Shown() returns below.
    CDialogAnswerer answerer(QMessageBox::Ok);
    int chosen = 0;
    // Counts the calls, to prove that an export with nothing to write stops at its notice, before
    // the chooser is reached.
    choosers::SetAnswerForTest([&](choosers::Kind, const QString&, const QString&) {
        ++chosen;
        return QString();
    });
    Frame().Action(cmd::FilterExport)->trigger();
    EXPECT_EQ(answerer.Shown(), QStringList{"There are no saved filters to export!"});
    EXPECT_EQ(chosen, 0) << "no file is asked for";

    store::SetString("Saved Filters", "one", "{6;3;1}");
    // A name that itself holds "=" shows how the file format treats it on the way out and on the
    // way back in.
    store::SetString("Saved Filters", "two=2", "{9;0;1}");
    CTempDir files;
    std::string path = files / "filters.txt";
    QString proposed;
    // Both captured strings are read again outside: path is what the chooser returns, and proposed
    // keeps the start path that it was offered.
    choosers::SetAnswerForTest([&](choosers::Kind kind, const QString&, const QString& shown) {
        EXPECT_EQ(kind, choosers::Kind::SaveFile);
        proposed = shown;
        return QString::fromStdString(path);
    });
    Frame().Action(cmd::FilterExport)->trigger();
    EXPECT_EQ(FromQ(proposed), shell::GetDesktopFolder() + "/*.txt");
    // One line for each filter, the name, "=" and the text, ended by a line feed. The name is
    // written as it stands, so "two=2" puts two equals signs in its line.
    EXPECT_EQ(ReadFileBytes(path), "one={6;3;1}\ntwo=2={9;0;1}\n");
    EXPECT_EQ(store::GetString("General", "Last Filter Export").value_or(""), path);
    Frame().Action(cmd::FilterExport)->trigger();
    EXPECT_EQ(FromQ(proposed), path) << "the last file is proposed";

    // With the section emptied, whatever is read after the import must have come from the file.
    store::RemoveSection("Saved Filters");
    // Three kinds of line: one ended by CR LF, whose CR must not end up in the filter text, one
    // without "=", and one with two. The last is split at the first "=", giving the name "two" and
    // the text "2={9;0;1}".
    WriteFileBytes(path, "one={7;9}\r\nno equals sign\ntwo=2={9;0;1}\n");
    choosers::SetAnswerForTest([&](choosers::Kind kind, const QString&, const QString& shown) {
        EXPECT_EQ(kind, choosers::Kind::OpenFile);
        proposed = shown;
        return QString::fromStdString(path);
    });
    CFilter& root = Doc().Engine().FilterRoot();
    std::string before = root.ToTreeText();
    Frame().Action(cmd::FilterImport)->trigger();
    EXPECT_EQ(ReadSavedFilter("one"), "{7;9}");
    EXPECT_EQ(ReadSavedFilter("two"), "2={9;0;1}") << "the name ends at the first \"=\"";
    EXPECT_EQ(store::GetString("General", "Last Filter Import").value_or(""), path);
    EXPECT_EQ(root.ToTreeText(), before) << "the current tree is not changed";
}

}  // namespace
