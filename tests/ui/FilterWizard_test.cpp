/*
 * Walks the filter wizard from page to page and compares the filter tree it leaves, written as
 * text such as {9;0;1{6;3;1}}: a brace pair is one node, holding its kind, its values and then its
 * child nodes. The main fixture gives a wizard a root filter of its own, moves it with GoTo and
 * reads the tree after Finish. Choices on the pages reach the tree when the wizard is accepted,
 * which also saves the text under the filter's name; a cancel leaves both alone. The last test
 * opens the wizard through the frame's command and looks at the document, the filter bar and the
 * settings.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/CSitegarnerDoc.h"
#include "engine/CCrawlEngine.h"
#include "engine/filters/CFilter.h"
#include "engine/filters/SavedFilters.h"
#include "platform/LocalDate.h"
#include "platform/SettingsStore.h"
#include "ui/CFilterBar.h"
#include "ui/CFilterWizardPages.h"
#include "ui/CFilterWizardSheet.h"
#include "ui/CMainFrame.h"
#include "ui/CNodeTreeCtrl.h"
#include "ui/CSpinEdit.h"
#include "ui/CTypeListBox.h"
#include "UiTestEnv.h"

namespace {

// Owns the root filter and a wizard working on it. m_root is declared before m_pWizard, so the
// wizard would go first even without the reset in TearDown.
class FilterWizardTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The tree starts with a node the wizard's defaults never give, so a test can tell a
        // replaced tree from an untouched one: after Finish {7;20} is gone, after a cancel it is
        // still there.
        ReplaceFilterTree(m_root, "{7;20}");
        m_pWizard = std::make_unique<CFilterWizardSheet>(m_root, "text/html;image/gif");
        m_pWizard->show();
    }
    void TearDown() override {
        m_pWizard.reset();
        UiTest::TearDown();
    }
    // Looks on the current page alone, because control numbers repeat between pages: ctl1145 is a
    // radio button on the depth page and a combo box on the size limits page. Go to the right page
    // before calling it; a wrong number or type gives null and a failed expectation.
    template <typename T>
    T* Ctl(int id) {
        T* control = m_pWizard->currentPage()->findChild<T*>(QString("ctl%1").arg(id));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    bool NextEnabled() { return m_pWizard->button(QWizard::NextButton)->isEnabled(); }
    // Names the filter and goes to the page.
    void GoTo(int page) {
        m_pWizard->Page1()->NameField()->setText("Plain");
        // Moves forward only. A page behind the current one runs the loop to the finished page and
        // fails the last check. When a page refuses its input, next() leaves the id as it was, and
        // the check on it ends what would be an endless loop. A failed ASSERT leaves GoTo, not the
        // test that called it.
        while (m_pWizard->currentId() != page && m_pWizard->currentId() != kWizardFinished) {
            int was = m_pWizard->currentId();
            m_pWizard->next();
            ASSERT_NE(m_pWizard->currentId(), was) << "stuck on " << was;
        }
        ASSERT_EQ(m_pWizard->currentId(), page);
    }
    // Next to the end, then Finish; the tree text it gives.
    std::string Finish() {
        // GoTo types the name again, so a tree finished here is saved as "Plain" whatever a test
        // wrote in the name field before.
        GoTo(kWizardFinished);
        EXPECT_TRUE(m_pWizard->button(QWizard::FinishButton)->isVisible());
        m_pWizard->button(QWizard::FinishButton)->click();
        EXPECT_EQ(m_pWizard->result(), QDialog::Accepted);
        return m_root.ToTreeText();
    }

    CNoFilter m_root;
    std::unique_ptr<CFilterWizardSheet> m_pWizard;
};

TEST_F(FilterWizardTest, TheDefaultsGiveTheServerAndADepthOfThree) {
    // A value other than the wizard's own filter name, so that the last check of this test can
    // tell a name left alone from one written anew.
    WriteGeneralString("Last Filter Name", "Other");
    EXPECT_EQ(m_pWizard->windowTitle(), "Wizard");
    EXPECT_EQ(m_pWizard->currentId(), kWizardName);
    EXPECT_EQ(m_pWizard->currentPage()->title(), "Create Filter");
    EXPECT_FALSE(NextEnabled()) << "no name yet";
    EXPECT_FALSE(m_pWizard->button(QWizard::BackButton)->isEnabled());
    m_pWizard->Page1()->NameField()->setText("x");
    EXPECT_TRUE(NextEnabled());
    m_pWizard->Page1()->NameField()->clear();
    EXPECT_FALSE(NextEnabled());

    // The index is the page id. "Crawl Depth" stands twice, for the page with the directory choice
    // (1) and for the one with the depth choice (6), so a title alone does not identify a page.
    const char* titles[] = {"Create Filter",    "Crawl Depth",        "Target Servers",
                            "URL Restrictions", "Last Modification",  "File Types",
                            "Crawl Depth",      "HTML/Binary Limits", "Finished!"};
    m_pWizard->Page1()->NameField()->setText("Plain");
    for (int page = 0; page < 9; ++page) {
        ASSERT_EQ(m_pWizard->currentId(), page);
        EXPECT_EQ(m_pWizard->currentPage()->title(), titles[page]);
        EXPECT_EQ(m_pWizard->currentPage()->findChild<QWidget*>("ClickNext") != nullptr, page < 8)
            << page;
        if (page < 8)
            m_pWizard->next();
    }
    // The wizard already stands on the finished page, so GoTo inside Finish makes no further step
    // and the defaults of the pages just walked decide the tree.
    EXPECT_EQ(Finish(), "{9;0;1{6;3;1}}");
    EXPECT_EQ(ReadSavedFilter("Plain"), "{9;0;1{6;3;1}}");
    EXPECT_EQ(GetLastFilterName(), "Other") << "the wizard leaves the last name";
}

TEST_F(FilterWizardTest, SubDirectoriesOnlySkipTheServersPage) {
    GoTo(kWizardDirectories);
    // This choice alters the route: next() goes from the directories page straight to the words
    // page, and back() returns to the directories page instead of stopping at the servers page in
    // between.
    Ctl<QRadioButton>(1128)->click();
    m_pWizard->next();
    EXPECT_EQ(m_pWizard->currentId(), kWizardWords);
    m_pWizard->back();
    EXPECT_EQ(m_pWizard->currentId(), kWizardDirectories);
    m_pWizard->next();
    EXPECT_EQ(Finish(), "{5;0;%root%{6;3;1}}") << "the root URL filter and no server filter";
    EXPECT_FALSE(m_pWizard->visitedIds().contains(kWizardServers));

    // Any server: no server filter either.
    ReplaceFilterTree(m_root, "");
    CFilterWizardSheet other(m_root, "");
    other.show();
    other.Page1()->NameField()->setText("Any");
    // Two steps lead from the name past the directories page to the servers page, where ctl1126 is
    // found. With that choice the depth filter hangs directly below the root: {6;3;1} has no
    // {9;...} around it.
    other.next();
    other.next();
    other.currentPage()->findChild<QRadioButton*>("ctl1126")->click();
    while (other.currentId() != kWizardFinished)
        other.next();
    other.accept();
    EXPECT_EQ(m_root.ToTreeText(), "{6;3;1}");
}

TEST_F(FilterWizardTest, APhraseIsAddedUnlessAListedWordBeginsWithIt) {
    struct Row {
        std::vector<const char*> typed;
        QStringList listed;
    };
    // A new phrase is dropped when a listed word begins with it, without regard to case. After
    // "cgi-bin", both "cgi" and "CGI" are dropped; after "cgi", "cgi-bin" is still added, as "cgi"
    // does not begin with "cgi-bin". The last row shows that the list is sorted and does not keep
    // the order of typing.
    const Row rows[] = {
        {{"cgi-bin", "cgi"}, {"cgi-bin"}},
        {{"cgi", "cgi-bin"}, {"cgi", "cgi-bin"}},
        {{"cgi-bin", "CGI"}, {"cgi-bin"}},
        {{"search", "banner", "Ads"}, {"Ads", "banner", "search"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed.front());
        CNoFilter root;
        CFilterWizardSheet wizard(root, "");
        // The page is used without showing the wizard or going to it, so controls are searched on
        // the page object; Ctl would look in the fixture's wizard.
        CFilterWizardPage4* page = wizard.Page4();
        auto* add = page->findChild<QPushButton*>("ctl114");
        for (const char* phrase : row.typed) {
            page->PhraseField()->setText(phrase);
            EXPECT_TRUE(add->isEnabled());
            add->click();
            EXPECT_EQ(page->PhraseField()->text(), phrase) << "the field keeps its text";
        }
        QStringList listed;
        for (int i = 0; i < page->List()->count(); ++i)
            listed << page->List()->item(i)->text();
        EXPECT_EQ(listed, row.listed);
    }

    GoTo(kWizardWords);
    CFilterWizardPage4* page = m_pWizard->Page4();
    auto* add = Ctl<QPushButton>(114);
    auto* remove = Ctl<QPushButton>(115);
    EXPECT_FALSE(add->isEnabled()) << "no phrase";
    EXPECT_FALSE(remove->isEnabled()) << "nothing selected";
    for (const char* phrase : {"cgi-bin", "cgi", "search"}) {
        page->PhraseField()->setText(phrase);
        add->click();
    }
    {
        // The answerer must exist before the click, since the message box opens during it. Braces
        // delimit nodes in the tree text, so a word holding one could not be told from the
        // structure around it.
        CDialogAnswerer answerer(QMessageBox::Ok);
        page->PhraseField()->setText("a,b");
        add->click();
        EXPECT_EQ(answerer.Shown(), QStringList{"A word cannot contain a comma or a brace."});
    }
    ASSERT_EQ(page->List()->count(), 2) << "cgi-bin holds cgi";
    // "cgi" was dropped, so the sorted list is "cgi-bin", "search". Row 1 is "search", and
    // removing it leaves "cgi-bin" as the single word in the finished tree.
    page->List()->setCurrentRow(1);
    EXPECT_TRUE(remove->isEnabled());
    remove->click();
    EXPECT_EQ(Finish(), "{9;0;1{5;1;cgi-bin{6;3;1}}}");
}

TEST_F(FilterWizardTest, TheDaysAreCheckedWhateverTheChoice) {
    GoTo(kWizardDate);
    CFilterWizardPage5* page = m_pWizard->Page5();
    EXPECT_FALSE(page->DateField()->isEnabled());
    EXPECT_FALSE(page->DaysField()->isEnabled());
    EXPECT_EQ(page->DaysField()->text(), "7");
    struct Row {
        const char* days;
        bool passes;
    };
    // The accepted range is 1 to 365, checked at both ends and just outside them. It holds
    // although the days field is disabled here, so a bad number blocks next() even when another
    // choice is made. A passing row moves to the types page and must step back for the next row.
    const Row rows[] = {{"0", false}, {"366", false}, {"", false}, {"365", true}, {"1", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.days);
        CDialogAnswerer answerer(QMessageBox::Ok);
        page->DaysField()->setText(row.days);
        m_pWizard->next();
        EXPECT_EQ(m_pWizard->currentId(), row.passes ? kWizardTypes : kWizardDate);
        if (!row.passes) {
            EXPECT_EQ(answerer.Shown().size(), 1);
            EXPECT_TRUE(answerer.Shown().value(0).startsWith("Please enter an integer"));
        } else {
            m_pWizard->back();
        }
    }

    Ctl<QRadioButton>(1103)->click();
    EXPECT_FALSE(page->DateField()->isEnabled());
    EXPECT_TRUE(page->DaysField()->isEnabled());
    page->DaysField()->setText("30");
    double before = dates::LocalNow();
    std::string tree = Finish();
    EXPECT_EQ(tree, "{9;0;1{10;30{6;3;1}}}");
    // The server filter is the root's child and the age filter is below it. The cast is unchecked
    // and relies on kind 10 standing in that place, as the tree text just compared requires.
    auto* age = static_cast<CAgeFilter*>(m_root.GetChild(0)->GetChild(0));
    EXPECT_EQ(age->GetDescription(), "Objects modified in the last 30 days");
    // Dates are counted in days, so the tolerance of 0.01 is 14.4 minutes, ample for the time
    // between reading the clock and Finish.
    EXPECT_NEAR(age->GetDate(), before - 30, 0.01) << "the moment of Finish less 30 days";
}

TEST_F(FilterWizardTest, AChangedSinceDateKeepsTheTimeThePageWasMade) {
    GoTo(kWizardDate);
    CFilterWizardPage5* page = m_pWizard->Page5();
    Ctl<QRadioButton>(1102)->click();
    EXPECT_TRUE(page->DateField()->isEnabled());
    EXPECT_FALSE(page->DaysField()->isEnabled());
    page->DateField()->setDate(QDate(2020, 5, 17));
    Finish();
    auto* since = static_cast<CLastChangeFilter*>(m_root.GetChild(0)->GetChild(0));
    // An ASSERT, because the lines after it read members that belong to this kind of filter alone.
    ASSERT_EQ(since->GetType(), 2);
    EXPECT_FALSE(since->m_bBefore);
    double created = page->m_dtCreated;
    // Whole days are counted from 30 December 1899 and the time of day is the fraction. 17 May
    // 2020 is day 43968, so a page made at noon gives 43968.5: the chosen date with the page's own
    // time.
    EXPECT_DOUBLE_EQ(since->GetDate(), QDate(1899, 12, 30).daysTo(QDate(2020, 5, 17)) +
                                           (created - std::trunc(created)));
}

TEST_F(FilterWizardTest, TheTypesPageStartsFromTheSaveFileTypes) {
    GoTo(kWizardTypes);
    CTypeListBox* list = m_pWizard->Page6()->TypeList();
    EXPECT_FALSE(list->isEnabled()) << "all types";
    // The checked entries are the two types handed to the wizard in SetUp. They are ticked even
    // while the list is disabled, so choosing 1140 starts from them.
    for (int i = 0; i < list->count(); ++i) {
        QString type = list->item(i)->text();
        EXPECT_EQ(list->IsChecked(i), type == "text/html" || type == "image/gif");
    }
    Ctl<QRadioButton>(1140)->click();
    EXPECT_TRUE(list->isEnabled());
    list->item(0)->setCheckState(Qt::Checked);  // application/zip
    // Types are written in the order of the list, not in the order handed to the wizard, which had
    // text/html before image/gif.
    EXPECT_EQ(Finish(), "{9;0;1{4;application/zip;image/gif;text/html{6;3;1}}}");
}

TEST_F(FilterWizardTest, TheDepthChoicesAndTheSizeLimits) {
    struct Row {
        int depth;  // 1145, 1146 or 1147
        bool html;
        int htmlSize;
        bool binary;
        int binarySize;
        const char* tree;
    };
    // Depth 1145 gives {6;2;1}, 1146 gives {6;3;1} and 1147 no depth filter, in which case the
    // limits hang below the server filter. {3;1...} carries the HTML limit and {3;0...} the binary
    // one, written first when both are set. The sizes are list indexes: HTML index 3 is "500K",
    // 500 * 1024 = 512000, and binary index 2 is 102400.
    const Row rows[] = {
        {1145, false, 0, false, 0, "{9;0;1{6;2;1}}"},
        {1147, false, 0, false, 0, "{9;0;1}"},
        {1146, true, 1, false, 0, "{9;0;1{6;3;1{3;1{1;1,51200}}}}"},
        {1146, true, 0, true, 1, "{9;0;1{6;3;1{3;0{1;1,51200}}{3;1{1;1,5120}}}}"},
        {1147, true, 3, true, 2, "{9;0;1{3;0{1;1,102400}}{3;1{1;1,512000}}}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tree);
        CNoFilter root;
        CFilterWizardSheet wizard(root, "");
        wizard.show();
        wizard.Page1()->NameField()->setText("Sizes");
        while (wizard.currentId() != kWizardDepth)
            wizard.next();
        wizard.currentPage()->findChild<QRadioButton*>(QString("ctl%1").arg(row.depth))->click();
        wizard.next();
        QWidget* sizes = wizard.currentPage();
        auto* htmlList = sizes->findChild<QComboBox*>("ctl1144");
        auto* binaryList = sizes->findChild<QComboBox*>("ctl1145");
        EXPECT_FALSE(htmlList->isEnabled());
        EXPECT_EQ(htmlList->itemText(3), "500K");
        if (row.html) {
            // A size list is disabled until its box is ticked, so the box is clicked before an
            // entry is chosen, as a user would have to do.
            sizes->findChild<QCheckBox*>("ctl1141")->click();
            EXPECT_TRUE(htmlList->isEnabled());
            htmlList->setCurrentIndex(row.htmlSize);
        }
        if (row.binary) {
            sizes->findChild<QCheckBox*>("ctl1142")->click();
            binaryList->setCurrentIndex(row.binarySize);
        }
        wizard.next();
        ASSERT_EQ(wizard.currentId(), kWizardFinished);
        wizard.accept();
        EXPECT_EQ(root.ToTreeText(), row.tree);
    }
}

TEST_F(FilterWizardTest, CancelChangesNothingAndANameIsOverwrittenSilently) {
    // The saved filter and the tree hold different texts, {7;5} and {7;20}, so the checks after
    // the cancel show that neither was written, nor one copied over the other.
    store::SetString("Saved Filters", "Plain", "{7;5}");
    GoTo(kWizardSizes);
    m_pWizard->reject();
    EXPECT_EQ(m_root.ToTreeText(), "{7;20}");
    EXPECT_EQ(ReadSavedFilter("Plain"), "{7;5}");

    CFilterWizardSheet again(m_root, "");
    again.show();
    again.Page1()->NameField()->setText("Plain");
    while (again.currentId() != kWizardFinished)
        again.next();
    CDialogAnswerer answerer;
    again.accept();
    // Gives a question that might open late the time to appear before the answerer is asked what
    // it saw.
    QTest::qWait(30);
    EXPECT_TRUE(answerer.Shown().isEmpty()) << "no question";
    EXPECT_EQ(ReadSavedFilter("Plain"), "{9;0;1{6;3;1}}");
}

// Leaves out the other fixture's wizard and root, since here the command makes the wizard and the
// document owns the tree.
class FilterWizardCommandTest : public UiTest {};

TEST_F(FilterWizardCommandTest, TheWizardCommandReplacesTheTreeAndRefreshesTheBar) {
    Start();
    // Set before the command is triggered, because the wizard runs inside trigger(): the checks
    // after it read the finished tree without waiting.
    OnNextDialog<CFilterWizardSheet>([](CFilterWizardSheet& wizard) {
        EXPECT_EQ(wizard.parentWidget(), nullptr) << "a window of its own";
        wizard.Page1()->NameField()->setText("From the menu");
        while (wizard.currentId() != kWizardFinished)
            wizard.next();
        wizard.accept();
    });
    Frame().Action(cmd::FilterWizard)->trigger();
    CFilter& root = Doc().Engine().FilterRoot();
    EXPECT_EQ(root.ToTreeText(), "{9;0;1{6;3;1}}");
    QTreeWidgetItem* top = Frame().FilterBar()->Tree()->topLevelItem(0);
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->childCount(), 1);
    ASSERT_EQ(top->child(0)->childCount(), 1) << "the new chain is shown open";
    EXPECT_EQ(top->child(0)->child(0)->text(0), "Links at a depth less than 3");
    EXPECT_EQ(store::GetString("General", "Last Filter").value_or(""), "{9;0;1{6;3;1}}");
    EXPECT_EQ(ReadSavedFilter("From the menu"), "{9;0;1{6;3;1}}");
}

}  // namespace
