#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUrl>

#include "engine/filters/CFilter.h"
#include "engine/filters/KnownTypes.h"
#include "platform/LocalDate.h"
#include "storage/LocalPath.h"
#include "support/TempDir.h"
#include "ui/CSpinEdit.h"
#include "ui/CTypeListBox.h"
#include "ui/CUrlDropList.h"
#include "ui/FilterDialogs.h"
#include "UiTestEnv.h"

namespace {

class FilterDialogsTest : public UiTest {
protected:
    template <typename T>
    static T* Ctl(QWidget& dialog, int id) {
        T* control = dialog.findChild<T*>(QString("ctl%1").arg(id));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
};

TEST_F(FilterDialogsTest, EachTypeHasItsDialogAndTitle) {
    struct Row {
        int type;
        const char* title;
    };
    const Row rows[] = {
        {1, "Object Size Filter Configuration"},   {2, "Last Change Filter Configuration"},
        {3, "Object Type Filter Configuration"},   {4, "Mime Type Filter Configuration"},
        {5, "URL Filter Configuration"},           {6, "Depth Filter Configuration"},
        {7, "Download Time Filter Configuration"}, {8, "File Extension Filter Configuration"},
        {9, "Server Depth Filter Configuration"},  {10, "Age Filter Configuration"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        std::unique_ptr<CFilter> filter = CreateFilter(row.type);
        std::unique_ptr<CFilterDlg> dialog = CreateFilterDialog(*filter, nullptr);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), row.title);
    }
    std::unique_ptr<CFilter> none = CreateFilter(0);
    EXPECT_EQ(CreateFilterDialog(*none, nullptr), nullptr);
    CFilterConfigurator configurator(nullptr);
    EXPECT_TRUE(configurator.Configure(*none)) << "no dialog counts as confirmed";
}

TEST_F(FilterDialogsTest, ObjectSizesShowInTheirLargestUnitAndAreStoredInWholeBytes) {
    struct Shown {
        std::uint32_t bytes;
        const char* number;
        const char* unit;
    };
    const Shown shown[] = {
        {1536, "1.5", "Kb"},
        {2097152, "2", "Mb"},
        {1024, "1024", "bytes"},
        {1048576, "1024", "Kb"},
        {1025, "1.0009765625", "Kb"},
        {0, "0", "bytes"},
        {1048577, "1.00000095367432", "Mb"},
    };
    for (const Shown& row : shown) {
        SCOPED_TRACE(row.bytes);
        CObjectSizeFilter filter;
        filter.m_nLimit = row.bytes;
        CObjectSizeDlg dialog(filter);
        EXPECT_EQ(Ctl<CSpinEdit>(dialog, 1106)->text(), row.number);
        EXPECT_EQ(Ctl<QComboBox>(dialog, 1102)->currentText(), row.unit);
    }

    struct Stored {
        const char* typed;
        int unit;
        bool accepted;
        std::uint32_t bytes;
        const char* prompt;
    };
    const Stored stored[] = {
        {"1.5", 1, true, 1536, ""},
        {"2", 2, true, 2097152, ""},
        {"0.3", 0, true, 0, ""},
        {"1.9999", 1, true, 2047, ""},
        {"99999", 0, true, 99999, ""},
        {"99999", 2, true, std::numeric_limits<std::uint32_t>::max(), ""},
        {"100000", 0, false, 0, "Please enter a number between 0 and 99999."},
        {"-1", 1, false, 0, "Please enter a number between 0 and 99999."},
        {"big", 1, false, 0, "Please enter a number."},
    };
    for (const Stored& row : stored) {
        SCOPED_TRACE(std::string(row.typed) + " " + std::to_string(row.unit));
        CDialogAnswerer answerer(QMessageBox::Ok);
        CObjectSizeFilter filter;
        filter.m_bSmaller = false;
        filter.m_nLimit = 7;
        CObjectSizeDlg dialog(filter);
        EXPECT_EQ(Ctl<QComboBox>(dialog, 1101)->currentText(), "bigger");
        Ctl<QComboBox>(dialog, 1101)->setCurrentText("smaller");
        Ctl<CSpinEdit>(dialog, 1106)->setText(row.typed);
        Ctl<QComboBox>(dialog, 1102)->setCurrentIndex(row.unit);
        dialog.accept();
        EXPECT_EQ(dialog.Confirmed(), row.accepted);
        if (row.accepted) {
            EXPECT_EQ(filter.m_nLimit, row.bytes);
            EXPECT_TRUE(filter.m_bSmaller);
        } else {
            EXPECT_EQ(answerer.Shown(), QStringList{row.prompt});
            EXPECT_EQ(filter.m_nLimit, 7u) << "a refused field changes nothing";
            EXPECT_FALSE(filter.m_bSmaller);
        }
    }
}

TEST_F(FilterDialogsTest, NumberFieldsAreHeldToTheirRanges) {
    struct Row {
        int type;
        int id;
        const char* typed;
        const char* prompt;  // empty: accepted
    };
    const Row rows[] = {
        {6, 1103, "200", ""},
        {6, 1103, "201", "Please enter an integer between 0 and 200."},
        {6, 1103, "2.5", "Please enter an integer."},
        {9, 1103, "0", ""},
        {9, 1103, "-1", "Please enter an integer between 0 and 200."},
        {7, 1103, "200", ""},
        {7, 1103, "250", "Please enter an integer between 0 and 200."},
        {10, 1009, "365", ""},
        {10, 1009, "366", "Please enter an integer between 0 and 365."},
        {10, 1009, "", "Please enter an integer."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.type) + " " + row.typed);
        CDialogAnswerer answerer(QMessageBox::Ok);
        std::unique_ptr<CFilter> filter = CreateFilter(row.type);
        std::string before = filter->ToText();
        std::unique_ptr<CFilterDlg> dialog = CreateFilterDialog(*filter, nullptr);
        Ctl<CSpinEdit>(*dialog, row.id)->setText(row.typed);
        dialog->accept();
        bool accepted = std::string(row.prompt).empty();
        EXPECT_EQ(dialog->Confirmed(), accepted);
        if (accepted) {
            std::string value = filter->ToText();
            EXPECT_NE(value.find(row.typed), std::string::npos) << value;
        } else {
            EXPECT_EQ(answerer.Shown(), QStringList{row.prompt});
            EXPECT_EQ(filter->ToText(), before);
        }
    }
}

TEST_F(FilterDialogsTest, DepthDialogsShowAndStoreTheirSense) {
    CDepthFilter depth;
    depth.m_nLimit = 3;
    depth.m_bNoMoreThan = true;
    CDepthDlg dialog(depth);
    auto* sense = Ctl<QComboBox>(dialog, 1112);
    ASSERT_EQ(sense->count(), 2);
    EXPECT_EQ(sense->itemText(0), "at least");
    EXPECT_EQ(sense->itemText(1), "no more than");
    EXPECT_EQ(sense->currentText(), "no more than");
    EXPECT_EQ(Ctl<CSpinEdit>(dialog, 1103)->text(), "3");
    sense->setCurrentIndex(0);
    Ctl<CSpinEdit>(dialog, 1103)->setText("5");
    dialog.accept();
    EXPECT_TRUE(dialog.Confirmed());
    EXPECT_EQ(depth.ToText(), "5;0");
}

TEST_F(FilterDialogsTest, TheAgeDialogRecomputesTheDate) {
    CAgeFilter age;
    CAgeDlg dialog(age);
    EXPECT_EQ(Ctl<CSpinEdit>(dialog, 1009)->text(), "7");
    Ctl<CSpinEdit>(dialog, 1009)->setText("30");
    dialog.accept();
    EXPECT_EQ(age.GetDays(), 30);
    EXPECT_NEAR(age.GetDate(), dates::LocalNow() - 30, 0.01);
    EXPECT_EQ(age.GetDescription(), "Objects modified in the last 30 days");
}

TEST_F(FilterDialogsTest, TheDateDialogKeepsTheTimeOfDayOfTheFilter) {
    CLastChangeFilter change;
    change.SetDate(36700.5);  // noon
    change.m_bBefore = true;
    CLastChangeDlg dialog(change);
    auto* picker = Ctl<QDateEdit>(dialog, 1102);
    EXPECT_EQ(picker->date(), QDate(1900, 1, 1).addDays(36700 - 2));
    picker->setDate(picker->date().addDays(10));
    dialog.accept();
    EXPECT_DOUBLE_EQ(change.GetDate(), 36710.5);
    EXPECT_TRUE(change.m_bBefore) << "the sense is not shown and not changed";

    EXPECT_DOUBLE_EQ(DayNumberOf(QDate(1899, 12, 29), -0.25), -1.25);
    EXPECT_EQ(DateOfDayNumber(-1.25), QDate(1899, 12, 29));
}

TEST_F(FilterDialogsTest, TheObjectTypeChangesOnlyWithOk) {
    CObjectTypeFilter kind;
    {
        CObjectTypeDlg dialog(kind);
        EXPECT_TRUE(Ctl<QRadioButton>(dialog, 1109)->isChecked()) << "HTML";
        Ctl<QRadioButton>(dialog, 1108)->click();
        dialog.reject();
        EXPECT_FALSE(dialog.Confirmed());
    }
    EXPECT_TRUE(kind.m_bHtmlOnly) << "Cancel leaves the filter as it was";
    CObjectTypeDlg dialog(kind);
    Ctl<QRadioButton>(dialog, 1108)->click();
    dialog.accept();
    EXPECT_TRUE(dialog.Confirmed());
    EXPECT_FALSE(kind.m_bHtmlOnly);
}

TEST_F(FilterDialogsTest, TheWordDialogsAddRemoveAndNeedAWord) {
    CFileExtensionFilter extensions;
    CUrlFilterDlg dialog(extensions);
    auto* word = Ctl<QLineEdit>(dialog, 1093);
    auto* add = Ctl<QPushButton>(dialog, 1095);
    auto* remove = Ctl<QPushButton>(dialog, 1094);
    CUrlDropList* list = dialog.WordList();
    auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    EXPECT_FALSE(ok->isEnabled()) << "no word yet";
    EXPECT_EQ(Ctl<QCheckBox>(dialog, 1111)->text(), "Exclude files with these extensions");

    struct Step {
        const char* typed;
        QStringList listed;
    };
    const Step steps[] = {
        {"GIF", {".gif"}},
        {".gif", {".gif"}},
        {".JPG", {".gif", ".jpg"}},
        {"", {".gif", ".jpg"}},
        {"Bmp", {".bmp", ".gif", ".jpg"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.typed);
        word->setText(step.typed);
        add->click();
        EXPECT_EQ(list->Words(), step.listed);
        EXPECT_EQ(word->text(), "") << "the field is ready for the next extension";
    }
    EXPECT_TRUE(ok->isEnabled());
    list->setCurrentRow(1);
    EXPECT_EQ(word->text(), ".gif") << "a selected word is copied into the field";
    remove->click();
    EXPECT_EQ(list->Words(), (QStringList{".bmp", ".jpg"}));
    list->setCurrentRow(0);
    remove->click();
    list->setCurrentRow(0);
    remove->click();
    EXPECT_EQ(list->count(), 0);
    EXPECT_FALSE(ok->isEnabled());

    word->setText("png");
    QTest::keyClick(word, Qt::Key_Return);
    EXPECT_EQ(list->Words(), QStringList{".png"}) << "Enter in the field adds the word";
    EXPECT_FALSE(dialog.Confirmed());
    Ctl<QCheckBox>(dialog, 1111)->setChecked(false);
    dialog.accept();
    EXPECT_TRUE(dialog.Confirmed());
    EXPECT_EQ(extensions.ToText(), "0;.png");
}

TEST_F(FilterDialogsTest, TheUrlDialogKeepsWordsAsTypedAndSorted) {
    CUrlFilter urls;
    urls.m_words = {"search", "CGI"};
    CUrlFilterDlg dialog(urls);
    EXPECT_EQ(dialog.WordList()->Words(), (QStringList{"CGI", "search"}));
    EXPECT_TRUE(Ctl<QCheckBox>(dialog, 1111)->isChecked());
    EXPECT_EQ(Ctl<QCheckBox>(dialog, 1111)->text(), "Exclude URLs containing these words");
    Ctl<QLineEdit>(dialog, 1093)->setText("cgi");
    Ctl<QPushButton>(dialog, 1095)->click();
    Ctl<QLineEdit>(dialog, 1093)->setText("Banner");
    Ctl<QPushButton>(dialog, 1095)->click();
    EXPECT_EQ(dialog.WordList()->Words(), (QStringList{"Banner", "CGI", "search"}))
        << "cgi is listed already; Banner keeps its case";

    // The text form separates words by commas and filters by braces: such a word would come
    // back split, or break the tree (and with it the stored settings).
    for (const char* word : {"a,b", "x{", "}y"}) {
        SCOPED_TRACE(word);
        CDialogAnswerer answerer(QMessageBox::Ok);
        Ctl<QLineEdit>(dialog, 1093)->setText(word);
        Ctl<QPushButton>(dialog, 1095)->click();
        EXPECT_EQ(answerer.Shown(), QStringList{"A word cannot contain a comma or a brace."});
        EXPECT_EQ(dialog.WordList()->count(), 3);
    }
    dialog.accept();
    EXPECT_EQ(urls.ToText(), "1;Banner,CGI,search");
}

TEST_F(FilterDialogsTest, ADropAddsAnAddressOnceAndNothingElse) {
    CTempDir files;
    ASSERT_TRUE(CreateInternetShortcut(files.Path(), "club", "http://club.example/start.html"));
    CUrlFilter urls;
    CUrlFilterDlg dialog(urls);
    auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    CUrlDropList* list = dialog.WordList();
    QWidget* target = list->viewport();
    auto drop = [&](const QMimeData& mime) {
        QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        QDropEvent event(at, Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &event);
        return enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
    };

    QMimeData shortcut;
    shortcut.setUrls({QUrl::fromLocalFile(QString::fromStdString(files / "club.url"))});
    EXPECT_TRUE(drop(shortcut)) << "the copy cursor";
    EXPECT_EQ(list->Words(), QStringList{"http://club.example/start.html"});
    EXPECT_TRUE(ok->isEnabled());

    QMimeData word;
    word.setText("banner");
    EXPECT_TRUE(drop(word));
    QMimeData again;
    again.setText("HTTP://club.example/start.html");
    drop(again);
    QMimeData other;
    other.setText("https://other.example/Path");
    drop(other);
    QMimeData comma;
    comma.setText("https://other.example/a,b");
    drop(comma);
    EXPECT_EQ(list->Words(),
              (QStringList{"http://club.example/start.html", "https://other.example/Path"}))
        << "a plain word is no address; the same address in other case is listed already";
}

TEST_F(FilterDialogsTest, AMimeDialogWithNothingCheckedIsNotConfirmed) {
    CMimeTypeFilter types;
    types.m_strTypes = "text/html";
    {
        CMimeTypeDlg dialog(types);
        CTypeListBox* list = dialog.TypeList();
        ASSERT_EQ(list->count(), 8);
        int html = list->findItems("text/html", Qt::MatchExactly).value(0)
                       ? list->row(list->findItems("text/html", Qt::MatchExactly).value(0))
                       : -1;
        ASSERT_GE(html, 0);
        EXPECT_TRUE(list->IsChecked(html));
        list->RunCommand(TypeListCommand::UncheckAll, -1);
        dialog.accept();
        EXPECT_FALSE(dialog.Confirmed());
    }
    EXPECT_EQ(types.m_strTypes, "") << "an existing filter takes the empty list";

    CMimeTypeDlg dialog(types);
    dialog.TypeList()->item(3)->setCheckState(Qt::Checked);  // image/gif
    dialog.accept();
    EXPECT_TRUE(dialog.Confirmed());
    EXPECT_EQ(types.m_strTypes, "image/gif");

    CFilter* added = nullptr;
    CNoFilter root;
    OnNextDialog<CMimeTypeDlg>([](CMimeTypeDlg& shown) { shown.accept(); });
    CFilterConfigurator configurator(nullptr);
    added = root.AddFilter(4, &configurator);
    EXPECT_EQ(added, nullptr) << "a new MIME filter with nothing checked is not added";
    EXPECT_EQ(root.GetChildCount(), 0);
}

TEST_F(FilterDialogsTest, TheTypeListIsSortedAndItsMenuChecksByMajorType) {
    CTypeListBox list;
    list.SetCheckedTypes("text/html;image/gif");
    list.Load();
    QStringList items;
    for (int i = 0; i < list.count(); ++i)
        items << list.item(i)->text();
    EXPECT_EQ(items, (QStringList{"application/zip", "audio/midi", "audio/wav", "image/gif",
                                  "image/jpeg", "text/html", "text/plain", "video/mpeg"}));
    for (int i = 0; i < list.count(); ++i)
        EXPECT_EQ(list.IsChecked(i), i == 3 || i == 5) << i;

    std::unique_ptr<QMenu> menu = list.CreateContextMenu(3);
    QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    QStringList texts;
    for (QAction* action : actions)
        texts << action->text();
    EXPECT_EQ(texts,
              (QStringList{"Check &All", "&Uncheck All", "Check 'image'", "Uncheck 'image'"}));
    EXPECT_TRUE(actions[2]->isEnabled());
    list.RunCommand(TypeListCommand::UncheckAll, -1);
    actions[2]->trigger();
    for (int i = 0; i < list.count(); ++i)
        EXPECT_EQ(list.IsChecked(i), i == 3 || i == 4) << "image/gif and image/jpeg: " << i;
    actions[0]->trigger();
    for (int i = 0; i < list.count(); ++i)
        EXPECT_TRUE(list.IsChecked(i));
    list.Store();
    EXPECT_EQ(list.GetCheckedTypes(),
              "application/zip;audio/midi;audio/wav;image/gif;image/jpeg;text/html;text/plain;"
              "video/mpeg");

    std::unique_ptr<QMenu> plain = list.CreateContextMenu(-1);
    EXPECT_EQ(plain->actions()[2]->text(), "Check &Type");
    EXPECT_FALSE(plain->actions()[2]->isEnabled());
    EXPECT_EQ(plain->actions()[3]->text(), "Uncheck &Type");
    EXPECT_FALSE(plain->actions()[3]->isEnabled());

    // A type a server sent shows in the next list.
    AddKnownType("image/png");
    CTypeListBox next;
    next.Load();
    EXPECT_EQ(next.count(), 9);
    EXPECT_EQ(next.item(5)->text(), "image/png");
}

}  // namespace
