/*
 * Edits the options dialog through its widgets and checks what reaches the settings. The usual
 * path is Open, which loads settings into a dialog, then changes to controls found by number, then
 * Confirm as the OK button, then Store into a settings object the test compares. Answers to
 * anything modal are set up before the click that opens it: CDialogAnswerer for message boxes,
 * choosers::SetAnswerForTest for file choosers, OnNextDialog for a child dialog. The
 * OptionsCommandTest cases run the same dialog from the main window's command, so the engine's
 * live settings, the store and the log file are checked as well.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "app/CSitegarnerDoc.h"
#include "common/Format.h"
#include "common/Log.h"
#include "engine/CCrawlEngine.h"
#include "platform/SettingsStore.h"
#include "settings/CrawlSettings.h"
#include "ui/CGeneralPage.h"
#include "ui/CMainFrame.h"
#include "ui/COptionsDlg.h"
#include "ui/CSavePage.h"
#include "ui/CSecurityPage.h"
#include "ui/CSetPasswordDlg.h"
#include "ui/CSpinEdit.h"
#include "ui/CThreadsPage.h"
#include "ui/CTypeListBox.h"
#include "ui/CUserAgentDlg.h"
#include "ui/Choosers.h"
#include "ui/Help.h"
#include "UiTestEnv.h"

namespace {

// The helpers work on a dialog that need not be on view. Control numbers are looked up per page
// and are not unique across pages: 1080 is the delay field on the threads page and a password
// button on the security page.
class OptionsTest : public UiTest {
protected:
    void TearDown() override {
        // The answers given to the chooser may capture a test's local variables by reference, so
        // they are dropped here, before another test could open a chooser.
        choosers::SetAnswerForTest({});
        UiTest::TearDown();
    }

    // A dialog over the settings, as the command fills it.
    std::unique_ptr<COptionsDlg> Open(const CrawlSettings& settings) {
        auto dialog = std::make_unique<COptionsDlg>();
        dialog->Load(settings);
        return dialog;
    }
    // Returns the control with this number as the widget class the test needs. A wrong number or
    // class is reported with the number and gives null; the check is EXPECT because a fatal
    // googletest assertion can only stand in a function returning void.
    template <typename T>
    static T* Ctl(COptionsPage* page, int id) {
        T* control = qobject_cast<T*>(page->Control(id));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    // OK; true when the dialog closed.
    static bool Confirm(COptionsDlg& dialog) {
        // A refused OK leaves the dialog's result as it was, which is not Accepted until some OK
        // has succeeded. Nothing here resets it, so the tests expect their refusals before the
        // first accepted OK on a dialog.
        dialog.accept();
        return dialog.result() == QDialog::Accepted;
    }
};

// The unit follows from the stored seconds: a whole number of minutes shows in Mins, anything else
// in Secs. 120 shows as 2 Mins, while 90 would be a minute and a half and so stays 90 Secs.
TEST_F(OptionsTest, TheTimeLimitShowsInMinutesWhenItCanAndIsStoredInSeconds) {
    struct Row {
        int stored;
        const char* unit;
        const char* shown;
    };
    const Row rows[] = {
        {1800, "Mins", "30"},  {90, "Secs", "90"}, {120, "Mins", "2"},
        {7200, "Mins", "120"}, {61, "Secs", "61"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        CrawlSettings settings = DefaultSettings();
        settings.m_nMaxTotalTime = row.stored;
        auto dialog = Open(settings);
        CThreadsPage* page = dialog->Threads();
        EXPECT_EQ(Ctl<QComboBox>(page, 1088)->currentText(), row.unit);
        EXPECT_EQ(Ctl<CSpinEdit>(page, 1006)->text(), row.shown);
        ASSERT_TRUE(Confirm(*dialog));
        CrawlSettings back = DefaultSettings();
        // The default limit is itself 30 minutes, so the row with 1800 would pass even if Store
        // wrote nothing. No row holds -1, which makes each comparison depend on Store.
        back.m_nMaxTotalTime = -1;
        dialog->Store(back);
        EXPECT_EQ(back.m_nMaxTotalTime, row.stored) << "unchanged, it comes back the same";
    }
}

// Both units end at the same two hours: 120 in Mins is stored as 120 * 60 = 7200, and 7200 is the
// top of Secs. The lowest value is 1 in either unit, so 0 is refused.
TEST_F(OptionsTest, TheTimeValueIsHeldToTheRangeOfItsUnit) {
    struct Row {
        const char* unit;
        const char* typed;
        bool accepted;
        int stored;
    };
    const Row rows[] = {
        {"Mins", "2", true, 120},     {"Mins", "120", true, 7200}, {"Mins", "121", false, 0},
        {"Secs", "7200", true, 7200}, {"Secs", "7201", false, 0},  {"Secs", "0", false, 0},
        {"Mins", "1", true, 60},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.unit) + " " + row.typed);
        // One answerer for each row, so that Shown() holds the prompts of that row alone.
        CDialogAnswerer answerer(QMessageBox::Ok);
        auto dialog = Open(DefaultSettings());
        // The dialog starts on another page than the one with the time field, so that the check
        // for page 2 after a refusal shows that OK moved there.
        dialog->SetActivePage(0);
        CThreadsPage* page = dialog->Threads();
        // The unit is set first and the text last, so the text that OK checks is the row's own.
        Ctl<QComboBox>(page, 1088)->setCurrentText(row.unit);
        Ctl<CSpinEdit>(page, 1006)->setText(row.typed);
        bool closed = Confirm(*dialog);
        EXPECT_EQ(closed, row.accepted);
        if (!row.accepted) {
            // The upper end in the prompt depends on the unit chosen, not on the unit the dialog
            // opened with.
            QString prompt = QString("Please enter an integer between 1 and %1.")
                                 .arg(QString(row.unit) == "Mins" ? 120 : 7200);
            EXPECT_EQ(answerer.Shown(), QStringList{prompt});
            EXPECT_EQ(dialog->GetActivePage(), 2) << "the page in error is shown";
            continue;
        }
        CrawlSettings back = DefaultSettings();
        dialog->Store(back);
        EXPECT_EQ(back.m_nMaxTotalTime, row.stored);
    }
}

// Two checks watch the thread count: one while it is typed, which prompts at once, and one on OK.
// The same count decides whether the delay can be edited, which takes exactly one thread.
TEST_F(OptionsTest, ThreadsOutOfRangeAreReportedAsTheyAreTypedAndTheDelayNeedsOneThread) {
    CDialogAnswerer answerer(QMessageBox::Ok);
    auto dialog = Open(DefaultSettings());
    dialog->SetActivePage(2);
    // Keyboard focus needs a window on view, so this dialog is shown; tests that set their fields
    // directly leave theirs hidden.
    dialog->show();
    CThreadsPage* page = dialog->Threads();
    auto* threads = Ctl<CSpinEdit>(page, 1052);
    QWidget* delay = page->Control(1080);
    EXPECT_EQ(threads->text(), "2");
    EXPECT_FALSE(delay->isEnabled()) << "two threads";

    threads->setFocus();
    // With the whole text selected the first key replaces it; otherwise the 1 would be added to
    // the 2 already there.
    threads->selectAll();
    QTest::keyClicks(threads, "1");
    EXPECT_TRUE(delay->isEnabled()) << "one thread";
    EXPECT_TRUE(answerer.Shown().isEmpty());

    threads->selectAll();
    QTest::keyClicks(threads, "0");
    EXPECT_EQ(answerer.Shown(), QStringList{"Please enter an integer between 1 and 30."});
    EXPECT_FALSE(delay->isEnabled());
    // OK repeats the check on the value left in the field, so the same 0 brings a second prompt
    // and the count goes from one to two.
    EXPECT_FALSE(Confirm(*dialog)) << "OK refuses it too";
    EXPECT_EQ(answerer.Shown().size(), 2);

    threads->selectAll();
    QTest::keyClicks(threads, "30");
    EXPECT_EQ(answerer.Shown().size(), 2) << "3 and 30 are in range";
    // The check runs after each key. Typing 31 reads 3 first, which passes, and then 31, which
    // brings the third prompt; that is why the count grows by one and not by two.
    threads->selectAll();
    QTest::keyClicks(threads, "31");
    EXPECT_EQ(answerer.Shown().size(), 3) << "31 is not";
    EXPECT_EQ(answerer.Shown().last(), "Please enter an integer between 1 and 30.");

    // Back to one thread, which is what enables the delay field edited next.
    threads->setText("1");
    auto* delayField = Ctl<CSpinEdit>(page, 1080);
    // The delay has its own range, 0 to 59: 60 is refused on OK and 59 is stored. Unlike the
    // thread count, 0 belongs to this range.
    delayField->setText("60");
    EXPECT_FALSE(Confirm(*dialog));
    EXPECT_EQ(answerer.Shown().last(), "Please enter an integer between 0 and 59.");
    delayField->setText("59");
    ASSERT_TRUE(Confirm(*dialog));
    CrawlSettings back = DefaultSettings();
    dialog->Store(back);
    EXPECT_EQ(back.m_nThreads, 1);
    EXPECT_EQ(back.m_nObjectDelay, 59);
}

// The arrows keep to 0 to 100 and know nothing of the range OK checks. They can therefore reach 0,
// which OK refuses for a time, and cannot climb to 7200, which OK takes in seconds.
TEST_F(OptionsTest, TheArrowsStepBetweenNoughtAndAHundredWhateverTheRange) {
    auto dialog = Open(DefaultSettings());
    auto* time = Ctl<CSpinEdit>(dialog->Threads(), 1006);
    EXPECT_EQ(time->text(), "30");
    time->stepBy(1);
    EXPECT_EQ(time->text(), "31") << "the up arrow increases";
    time->setText("99");
    // 99 + 5 would be 104, so the step ends at 100.
    time->stepBy(5);
    EXPECT_EQ(time->text(), "100");
    time->setText("7200");
    // The value is brought into the arrows' range before the step is taken: 7200 becomes 100, and
    // 100 - 1 is 99.
    time->stepBy(-1);
    EXPECT_EQ(time->text(), "99") << "from beyond the arrows' range, back to its end first";
    time->setText("0");
    time->stepBy(-1);
    EXPECT_EQ(time->text(), "0");
    time->setText("x");
    // The step itself is not added here: the text becomes 0, not 1.
    time->stepBy(1);
    EXPECT_EQ(time->text(), "0") << "a text that is no number starts again from 0";
}

// A page is checked when the user leaves it, not only on OK, so an error is reported while its
// field is still in view.
TEST_F(OptionsTest, LeavingAPageWithAFieldInErrorKeepsThePageOpen) {
    CDialogAnswerer answerer(QMessageBox::Ok);
    auto dialog = Open(DefaultSettings());
    dialog->SetActivePage(2);
    Ctl<CSpinEdit>(dialog->Threads(), 1006)->setText("121");
    // The tab widget is switched directly, as a click on a tab would do it. The dialog puts the
    // tab back to 2, since the default unit is minutes and 121 is over their limit of 120.
    dialog->Tabs()->setCurrentIndex(3);
    EXPECT_EQ(dialog->GetActivePage(), 2);
    EXPECT_EQ(answerer.Shown(), QStringList{"Please enter an integer between 1 and 120."});
    Ctl<CSpinEdit>(dialog->Threads(), 1006)->setText("120");
    // The same switch goes through once the value is in range, so it was the field alone that held
    // the page.
    dialog->Tabs()->setCurrentIndex(3);
    EXPECT_EQ(dialog->GetActivePage(), 3);
}

TEST_F(OptionsTest, HelpOverTheDialogIsTheOpenPagesTopic) {
    auto dialog = Open(DefaultSettings());
    // The two tables run in page order. The topics do not rise with the pages: the last page,
    // number 153, has topic 2, and the two middle pages have 3 and 4.
    const int templates[] = {151, 105, 106, 153};
    const int topics[] = {1, 3, 4, 2};
    for (int page = 0; page < 4; ++page) {
        // Each switch succeeds because the default settings leave no field in error; a refused
        // switch would leave the help number of the page before.
        dialog->Tabs()->setCurrentIndex(page);
        EXPECT_EQ(HelpIdOf(dialog.get()), static_cast<unsigned>(templates[page]));
        EXPECT_EQ(HelpTopicFor(HelpIdOf(dialog.get())), topics[page]);
    }
}

// The length limits act in two ways: typing stops at the limit, while a longer text that came from
// the settings is shown as it is and refused on OK.
TEST_F(OptionsTest, TextsAreLimitedToTheirLengths) {
    CDialogAnswerer answerer(QMessageBox::Ok);
    CrawlSettings settings = DefaultSettings();
    // A stored text may be longer than the field allows (a profile): it is shown whole.
    settings.m_strUserAgent = std::string(130, 'a');
    auto dialog = Open(settings);
    auto* agent = Ctl<QLineEdit>(dialog->General(), 1090);
    // A QLineEdit cuts a text set beyond its maximum length, so seeing all 130 characters means
    // the limit of 128 was not in force on the field when the text was loaded.
    EXPECT_EQ(agent->text().size(), 130);
    EXPECT_FALSE(Confirm(*dialog));
    EXPECT_EQ(answerer.Shown(), QStringList{"Please enter no more than 128 characters."});

    agent->setText("fits");
    EXPECT_TRUE(Confirm(*dialog));

    // Assigning the new dialog destroys the old one with its controls, so the field has to be
    // looked up again before it is used.
    dialog = Open(DefaultSettings());
    agent = Ctl<QLineEdit>(dialog->General(), 1090);
    agent->clear();
    QTest::keyClicks(agent, QString(140, 'b'));
    EXPECT_EQ(agent->text().size(), 128) << "typing stops at the limit";

    struct Row {
        COptionsPage* page;
        int id;
        int max;
    };
    // The pages belong to the dialog opened above. These pointers hold only as long as that dialog
    // is not replaced.
    const Row rows[] = {{dialog->General(), 1095, 279},
                        {dialog->Save(), 1044, 300},
                        {dialog->Security(), 1062, 63},
                        {dialog->Security(), 1068, 63}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        auto* field = Ctl<QLineEdit>(row.page, row.id);
        // Emptied first, so that the limit read next is the one that applies to a text that fits.
        field->clear();
        EXPECT_EQ(field->maxLength(), row.max);
    }
    CSetPasswordDlg password;
    EXPECT_EQ(password.Field()->maxLength(), 64);
    EXPECT_EQ(password.Field()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password.windowTitle(), "Set Password");
}

// Each box is loaded, flipped and stored in both directions, so a box tied to the wrong bit, or a
// bit that can only be set or only be cleared, shows up under its number.
TEST_F(OptionsTest, EveryCheckBoxEditsItsBitAndTheLocationGetsForwardSlashes) {
    struct Row {
        int page;
        int id;
        std::uint32_t bit;
    };
    // Page index, control number and the bit it edits; the index refers to the order of the pages
    // array below.
    const Row rows[] = {
        {0, 1046, FLAG_SHOW_INFO},       {1, 1033, FLAG_SAVE_LOCAL},
        {1, 1031, FLAG_FULL_PATHS},      {1, 1047, FLAG_RESUME},
        {1, 1056, FLAG_SAVE_ALL_TYPES},  {1, 1065, FLAG_ADJUST_LINKS},
        {1, 1067, FLAG_REMOVE_TAGS},     {1, 1087, FLAG_CACHE_WRITE},
        {2, 1061, FLAG_MAX_TIME},        {2, 1113, FLAG_PLAY_SOUND},
        {2, 1114, FLAG_RESTORE_WINDOW},  {2, 1146, FLAG_FINISH_FILES},
        {3, 1082, FLAG_PROMPT_PASSWORD},
    };
    for (bool on : {false, true}) {
        CrawlSettings settings = DefaultSettings();
        for (const Row& row : rows)
            settings.SetFlag(row.bit, on);
        auto dialog = Open(settings);
        COptionsPage* pages[] = {dialog->General(), dialog->Save(), dialog->Threads(),
                                 dialog->Security()};
        for (const Row& row : rows) {
            SCOPED_TRACE(row.id);
            auto* box = Ctl<QCheckBox>(pages[row.page], row.id);
            EXPECT_EQ(box->isChecked(), on);
            // setChecked works on a disabled box too, so it does not matter that flipping one box
            // can disable others on its page. Their bits are still expected to be stored.
            box->setChecked(!on);
        }
        Ctl<QLineEdit>(dialog->Save(), 1044)->setText("C:\\Sites\\garned");
        ASSERT_TRUE(Confirm(*dialog));
        // The copy starts with the old value of each bit in the table, so a bit that Store leaves
        // out keeps that value and fails the comparison.
        CrawlSettings back = settings;
        dialog->Store(back);
        for (const Row& row : rows)
            EXPECT_EQ(back.TestFlag(row.bit), !on) << row.id;
        EXPECT_EQ(back.m_strSaveDirectory, "C:/Sites/garned");
        EXPECT_EQ(back.TestFlag(FLAG_TRAY), settings.TestFlag(FLAG_TRAY)) << "not on a page";
    }
}

// This box is found by its object name, where the boxes in the table above go by number. Both
// starting values are tried, since either could happen to equal the default.
TEST_F(OptionsTest, FollowingStyleSheetsIsEditedOnTheGeneralPage) {
    for (bool follow : {true, false}) {
        CrawlSettings settings = DefaultSettings();
        settings.m_bFollowStyles = follow;
        auto dialog = Open(settings);
        auto* box = dialog->General()->findChild<QCheckBox*>("FollowStyles");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), follow);
        EXPECT_EQ(box->text(), "&Follow style sheets and image sets");
        box->setChecked(!follow);
        ASSERT_TRUE(Confirm(*dialog));
        dialog->Store(settings);
        EXPECT_EQ(settings.m_bFollowStyles, !follow);
    }
}

TEST_F(OptionsTest, TheCookieFileAndSitemapsAreEditedOnTheGeneralPage) {
    CrawlSettings settings = DefaultSettings();
    settings.m_strCookieFile = "/home/u/old.txt";
    auto dialog = Open(settings);
    auto* field = dialog->General()->findChild<QLineEdit*>("CookieFile");
    auto* sitemaps = dialog->General()->findChild<QCheckBox*>("Sitemaps");
    auto* choose = dialog->General()->findChild<QPushButton*>("ChooseCookieFile");
    // All three are used below without another check, so the test stops here if one is missing.
    ASSERT_TRUE(field && sitemaps && choose);
    EXPECT_EQ(field->text(), "/home/u/old.txt");
    EXPECT_FALSE(sitemaps->isChecked()) << "off by default";
    QString shownStart;
    // The answer stands in for the user's choice and records what the chooser was offered. The
    // last argument is expected to be the path now in the field, so that choosing starts from the
    // current file.
    choosers::SetAnswerForTest([&](choosers::Kind kind, const QString&, const QString& proposed) {
        EXPECT_EQ(kind, choosers::Kind::OpenFile);
        shownStart = proposed;
        return QString("/home/u/cookies.txt");
    });
    // The button opens the chooser and copies its answer into the field at once; the settings
    // still hold the old path until Store.
    choose->click();
    EXPECT_EQ(shownStart, "/home/u/old.txt");
    EXPECT_EQ(field->text(), "/home/u/cookies.txt");
    sitemaps->setChecked(true);
    ASSERT_TRUE(Confirm(*dialog));
    dialog->Store(settings);
    EXPECT_EQ(settings.m_strCookieFile, "/home/u/cookies.txt");
    EXPECT_TRUE(settings.m_bSitemaps);
}

// The field shows the stored number as it is, so 2048 stays 2048. It takes 0 as well, and its
// upper end, 2147483647, is the largest 32-bit signed integer.
TEST_F(OptionsTest, TheLargestObjectIsEditedInKbOnTheThreadsPage) {
    CrawlSettings settings = DefaultSettings();
    settings.m_nMaxObjectSize = 2048;
    auto dialog = Open(settings);
    auto* field = Ctl<CSpinEdit>(dialog->Threads(), 1081);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "2048");
    field->setText("0");
    ASSERT_TRUE(Confirm(*dialog));
    dialog->Store(settings);
    EXPECT_EQ(settings.m_nMaxObjectSize, 0) << "0: no limit";

    // Made only now, after the first dialog has closed, so the single prompt counted below belongs
    // to the dialog with -5.
    CDialogAnswerer answerer(QMessageBox::Ok);
    auto refused = Open(settings);
    Ctl<CSpinEdit>(refused->Threads(), 1081)->setText("-5");
    EXPECT_FALSE(Confirm(*refused)) << "no negative size";
    ASSERT_EQ(answerer.Shown().size(), 1);
    EXPECT_EQ(answerer.Shown()[0], "Please enter an integer between 0 and 2147483647.");
}

// The boxes depend on each other in two levels: 1033 governs the whole page, and beneath it 1056
// governs the type list 1000 and 1067 governs the link box 1065.
TEST_F(OptionsTest, TheSavePageEnablesItsControlsByItsCheckBoxes) {
    auto dialog = Open(DefaultSettings());
    CSavePage* page = dialog->Save();
    const int others[] = {1044, 1045, 1031, 1047, 1056, 1065, 1067, 1087, 1000};
    auto* save = Ctl<QCheckBox>(page, 1033);
    EXPECT_TRUE(save->isChecked());
    EXPECT_FALSE(page->Control(1000)->isEnabled()) << "all types are saved";
    EXPECT_TRUE(page->Control(1065)->isEnabled());

    save->click();
    for (int id : others)
        EXPECT_FALSE(page->Control(id)->isEnabled()) << id;
    // Saving has to be on again before the next clicks, because click() does nothing on a disabled
    // button and 1056 and 1067 are disabled while saving is off.
    save->click();
    Ctl<QCheckBox>(page, 1056)->click();
    EXPECT_TRUE(page->Control(1000)->isEnabled());
    Ctl<QCheckBox>(page, 1067)->click();
    EXPECT_FALSE(page->Control(1065)->isEnabled()) << "no links to adjust without tags";
    EXPECT_TRUE(page->Control(1031)->isEnabled());
}

// Each box enables its own pair: 1061 the time value and its unit, 1113 the sound file and the
// button that chooses it.
TEST_F(OptionsTest, TheThreadsPageEnablesTheTimeAndTheSoundFile) {
    CrawlSettings settings = DefaultSettings();
    settings.SetFlag(FLAG_MAX_TIME, false);
    settings.SetFlag(FLAG_PLAY_SOUND, false);
    auto dialog = Open(settings);
    CThreadsPage* page = dialog->Threads();
    EXPECT_FALSE(page->Control(1006)->isEnabled());
    EXPECT_FALSE(page->Control(1088)->isEnabled());
    EXPECT_FALSE(page->Control(1115)->isEnabled());
    EXPECT_FALSE(page->Control(1116)->isEnabled());
    Ctl<QCheckBox>(page, 1061)->click();
    Ctl<QCheckBox>(page, 1113)->click();
    EXPECT_TRUE(page->Control(1006)->isEnabled());
    EXPECT_TRUE(page->Control(1088)->isEnabled());
    EXPECT_TRUE(page->Control(1115)->isEnabled());
    EXPECT_TRUE(page->Control(1116)->isEnabled());

    // A path comes back only for a file chooser. A folder chooser would get the empty text that
    // counts as cancelled, and the field would not show the path expected below.
    choosers::SetAnswerForTest([](choosers::Kind kind, const QString&, const QString&) {
        return kind == choosers::Kind::OpenFile ? QString("/sounds/done.wav") : QString();
    });
    Ctl<QPushButton>(page, 1116)->click();
    EXPECT_EQ(Ctl<QLineEdit>(page, 1115)->text(), "/sounds/done.wav");
}

// A disabled box still carries its setting: the stored bits are shown, pass OK and are written by
// Store, so opening the options on a machine without a modem does not lose them.
TEST_F(OptionsTest, TheModemOptionsStayDisabledWithoutAModem) {
    CrawlSettings settings = DefaultSettings();
    settings.SetFlag(FLAG_AUTO_DIAL | FLAG_AUTO_HANGUP, true);
    auto dialog = Open(settings);
    auto* dial = Ctl<QCheckBox>(dialog->General(), 1086);
    auto* hangUp = Ctl<QCheckBox>(dialog->General(), 1085);
    EXPECT_FALSE(dial->isEnabled());
    EXPECT_FALSE(hangUp->isEnabled());
    EXPECT_TRUE(dial->isChecked()) << "the stored bits are kept";
    ASSERT_TRUE(Confirm(*dialog));
    CrawlSettings back = DefaultSettings();
    // Both bits are cleared in the target first, so finding them set afterwards proves that Store
    // wrote them.
    back.SetFlag(FLAG_AUTO_DIAL | FLAG_AUTO_HANGUP, false);
    dialog->Store(back);
    EXPECT_TRUE(back.TestFlag(FLAG_AUTO_DIAL));
    EXPECT_TRUE(back.TestFlag(FLAG_AUTO_HANGUP));

    // The member alone does not touch the boxes; UpdateEnabling applies it. Hanging up then
    // depends on two things, a modem connection and the dialling box being checked.
    dialog->General()->m_bModemConnection = true;
    dialog->General()->UpdateEnabling();
    EXPECT_TRUE(dial->isEnabled());
    EXPECT_TRUE(hangUp->isEnabled()) << "dialling is checked";
    dial->click();
    EXPECT_FALSE(hangUp->isEnabled());
}

// A password typed in the child dialog is held with its user name until Store joins the two into
// one credential. With no new password held, Store leaves the old credential alone.
TEST_F(OptionsTest, PasswordsMakeCredentialsOnlyWhileTheirUserNameStays) {
    CrawlSettings settings = DefaultSettings();
    settings.m_strPassword = "b2xkOm9uZQ==";
    auto dialog = Open(settings);
    CSecurityPage* page = dialog->Security();
    auto* user = Ctl<QLineEdit>(page, 1062);
    auto* button = Ctl<QPushButton>(page, 1080);
    auto* proxyUser = Ctl<QLineEdit>(page, 1068);
    auto* proxyButton = Ctl<QPushButton>(page, 1081);
    EXPECT_FALSE(button->isEnabled()) << "no user name";
    EXPECT_EQ(button->text(), "Set Internet &Password");
    EXPECT_EQ(proxyButton->text(), "Set Proxy Pass&word");

    user->setText("ann");
    EXPECT_TRUE(button->isEnabled());
    // Registered before the click, because the click opens the password dialog and only returns
    // once that dialog has closed.
    OnNextDialog<CSetPasswordDlg>([](CSetPasswordDlg& dlg) {
        dlg.Field()->setText("s3cret");
        dlg.accept();
    });
    button->click();
    EXPECT_EQ(button->text(), "Change Internet &Password");

    proxyUser->setText("gate");
    OnNextDialog<CSetPasswordDlg>([](CSetPasswordDlg& dlg) {
        dlg.Field()->setText("pass");
        dlg.accept();
    });
    proxyButton->click();
    EXPECT_EQ(proxyButton->text(), "Change Proxy Pass&word");
    // A cancelled password dialog changes nothing.
    OnNextDialog<CSetPasswordDlg>([](CSetPasswordDlg& dlg) {
        dlg.Field()->setText("other");
        dlg.reject();
    });
    proxyButton->click();

    ASSERT_TRUE(Confirm(*dialog));
    CrawlSettings back = settings;
    dialog->Store(back);
    EXPECT_EQ(back.m_strUsername, "ann");
    // A credential is the Base64 form of name, colon and password. The proxy's holds pass and not
    // other, which shows that the cancelled dialog left the earlier password in place.
    EXPECT_EQ(back.m_strPassword, Base64Encode("ann:s3cret"));
    EXPECT_EQ(back.m_strProxyPassword, Base64Encode("gate:pass"));

    // Cleared before OK: no new credential, the old one stays.
    user->clear();
    EXPECT_EQ(button->text(), "Set Internet &Password");
    EXPECT_FALSE(button->isEnabled());
    // Typing the same name again does not bring the password back: the button still offers to set
    // one, so OK has no new credential to make.
    user->setText("ann");
    EXPECT_EQ(button->text(), "Set Internet &Password") << "the password went with the name";
    ASSERT_TRUE(Confirm(*dialog));
    // The settings were only loaded from and never stored into, so this copy carries the old
    // credential again, and the check shows that Store did not overwrite it.
    back = settings;
    dialog->Store(back);
    EXPECT_EQ(back.m_strPassword, "b2xkOm9uZQ==");
}

TEST_F(OptionsTest, ThePickerOffersFiveAgentsAndNoneEmptiesTheField) {
    auto entries = CUserAgentDlg::Entries();
    ASSERT_EQ(entries.size(), 5u);
    const char* names[] = {"(none)", "Sitegarner", "Microsoft Internet Explorer", "Netscape 4.5",
                           "Opera v3.5"};
    // The size is asserted before this loop because it indexes the entries by a fixed count of
    // five.
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(entries[static_cast<std::size_t>(i)].m_pszName, names[i]);
    EXPECT_EQ(entries[0].m_strAgent, "");
    EXPECT_EQ(entries[1].m_strAgent, DefaultUserAgent());
    EXPECT_EQ(entries[2].m_strAgent, "") << "no system browser agent is known here";
    EXPECT_EQ(entries[3].m_strAgent, "Mozilla/4.5 [en] (Win95; I)");
    EXPECT_EQ(entries[4].m_strAgent, "Mozilla/4.0 (compatible; Opera/3.0; Windows NT 4.0) 3.50");

    auto dialog = Open(DefaultSettings());
    auto* agent = Ctl<QLineEdit>(dialog->General(), 1090);
    auto* pick = Ctl<QPushButton>(dialog->General(), 1091);
    // The field starts with the default agent, which equals the text of entry 1, so the picker
    // opens on that row.
    OnNextDialog<CUserAgentDlg>([](CUserAgentDlg& picker) {
        EXPECT_EQ(picker.windowTitle(), "Select Browser User-Agent");
        EXPECT_EQ(picker.List()->currentRow(), 1) << "the field's agent starts selected";
        picker.List()->setCurrentRow(3);
        picker.accept();
    });
    pick->click();
    EXPECT_EQ(agent->text(), "Mozilla/4.5 [en] (Win95; I)");

    // Only the row current at the moment of closing counts: 4 is passed over, and row 0 with its
    // empty agent clears the field.
    OnNextDialog<CUserAgentDlg>([](CUserAgentDlg& picker) {
        picker.List()->setCurrentRow(4);
        picker.List()->setCurrentRow(0);
        picker.accept();
    });
    pick->click();
    EXPECT_EQ(agent->text(), "");

    // No accept() is called here, so the double click has to choose the agent and close the picker
    // by itself.
    OnNextDialog<CUserAgentDlg>([](CUserAgentDlg& picker) {
        QListWidgetItem* opera = picker.List()->item(4);
        picker.List()->setCurrentItem(opera);
        emit picker.List()->itemDoubleClicked(opera);
    });
    pick->click();
    EXPECT_EQ(agent->text(), "Mozilla/4.0 (compatible; Opera/3.0; Windows NT 4.0) 3.50")
        << "a double click chooses";

    // Row 0 would empty the field if it were taken, so a field that still has text shows that the
    // cancelled choice was ignored.
    OnNextDialog<CUserAgentDlg>([](CUserAgentDlg& picker) {
        picker.List()->setCurrentRow(0);
        picker.reject();
    });
    pick->click();
    EXPECT_FALSE(agent->text().isEmpty()) << "Cancel changes nothing";
}

TEST_F(OptionsTest, ALogFolderGetsTheLogFileName) {
    struct Row {
        const char* folder;
        const char* file;
    };
    const Row rows[] = {
        {"/var/log/garner", "/var/log/garner/sitegarner.log"},
        {"/var/log/garner/", "/var/log/garner/sitegarner.log"},
        {"C:\\Logs\\", "C:\\Logs\\sitegarner.log"},
        {"C:\\Logs", "C:\\Logs/sitegarner.log"},
        {"/", "/sitegarner.log"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CGeneralPage::LogFileIn(row.folder), row.file) << row.folder;

    auto dialog = Open(DefaultSettings());
    QString title;
    choosers::SetAnswerForTest([&title](choosers::Kind kind, const QString& shown, const QString&) {
        title = shown;
        return kind == choosers::Kind::Folder ? QString("/home/ann/logs") : QString();
    });
    Ctl<QPushButton>(dialog->General(), 1096)->click();
    EXPECT_EQ(title, "Select a directory to which the Sitegarner logfile will be written.");
    EXPECT_EQ(Ctl<QLineEdit>(dialog->General(), 1095)->text(), "/home/ann/logs/sitegarner.log");

    // An empty answer means the chooser was cancelled. The log field must keep its path then, and
    // not turn into a bare file name.
    choosers::SetAnswerForTest([&title](choosers::Kind, const QString& shown, const QString&) {
        title = shown;
        return QString();
    });
    Ctl<QPushButton>(dialog->General(), 1096)->click();
    EXPECT_EQ(Ctl<QLineEdit>(dialog->General(), 1095)->text(), "/home/ann/logs/sitegarner.log")
        << "a cancelled chooser changes nothing";
    choosers::SetAnswerForTest([&title](choosers::Kind, const QString& shown, const QString&) {
        title = shown;
        return QString("/srv/sites");
    });
    // The same kind of button on the save page puts the folder into its field as it stands, with
    // no file name added.
    Ctl<QPushButton>(dialog->Save(), 1045)->click();
    EXPECT_EQ(title, "Select a directory in which local sites should be saved");
    EXPECT_EQ(Ctl<QLineEdit>(dialog->Save(), 1044)->text(), "/srv/sites");
}

TEST_F(OptionsTest, TheSavePageTypeListIsTheSaveFileTypes) {
    CrawlSettings settings = DefaultSettings();
    settings.m_strSaveFileTypes = "text/html;image/gif";
    auto dialog = Open(settings);
    CTypeListBox* list = dialog->Save()->TypeList();
    ASSERT_EQ(list->count(), 8);
    for (int i = 0; i < list->count(); ++i) {
        // The rows are matched by their text, so the check does not depend on where the two stored
        // types stand in the list.
        QString type = list->item(i)->text();
        EXPECT_EQ(list->IsChecked(i), type == "text/html" || type == "image/gif")
            << type.toStdString();
    }
    list->item(list->count() - 1)->setCheckState(Qt::Checked);  // video/mpeg
    ASSERT_TRUE(Confirm(*dialog));
    // The types are written again from the checked rows, joined by semicolons. Their order is not
    // the stored one: text/html came first in the settings and comes out after image/gif.
    dialog->Store(settings);
    EXPECT_EQ(settings.m_strSaveFileTypes, "image/gif;text/html;video/mpeg");
}

// Adds no helpers of its own; it groups the tests that call Start() for a main window and open the
// dialog through the Options command.
class OptionsCommandTest : public OptionsTest {};

// Three runs of the command on one window: OK with changes, Cancel, then OK with the log file name
// cleared. Each run starts from what the one before left in the engine and the store.
TEST_F(OptionsCommandTest, OkSavesTheSettingsOpensTheLogAndTheTabComesBack) {
    Start();
    CMainFrame& frame = Frame();
    // The enabled state of the commands is brought up to date here, before it is asked for.
    frame.UpdateStatus();
    ASSERT_TRUE(frame.Action(cmd::Options)->isEnabled());
    std::string log = *m_pDir / "garner.log";
    OnNextDialog<COptionsDlg>([&](COptionsDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Sitegarner Options");
        EXPECT_EQ(dialog.GetActivePage(), 0);
        Ctl<QLineEdit>(dialog.General(), 1095)->setText(QString::fromStdString(log));
        Ctl<CSpinEdit>(dialog.Threads(), 1006)->setText("2");
        Ctl<QComboBox>(dialog.Threads(), 1088)->setCurrentText("Mins");
        Ctl<CSpinEdit>(dialog.Threads(), 1052)->setText("5");
        // The tab is switched last because the page open on closing is the one remembered; this is
        // the 2 expected under Last Tab and again when the dialog next opens.
        dialog.Tabs()->setCurrentIndex(2);
        dialog.accept();
    });
    frame.Action(cmd::Options)->trigger();
    // A reference to the engine's own settings, so the checks after the later runs read the
    // current values through it.
    CrawlSettings& settings = Doc().Engine().Settings();
    // The 2 typed with the unit Mins becomes 2 * 60 seconds.
    EXPECT_EQ(settings.m_nMaxTotalTime, 120);
    EXPECT_EQ(settings.m_nThreads, 5);
    EXPECT_EQ(store::GetInt("General", "Max Total Time").value_or(0), 120) << "saved at once";
    EXPECT_EQ(store::GetInt("General", "Threads").value_or(0), 5);
    EXPECT_EQ(store::GetString("General", "Log File").value_or(""), log);
    EXPECT_TRUE(IsLogFileOpen());
    EXPECT_EQ(store::GetInt("General", "Last Tab").value_or(-1), 2);

    OnNextDialog<COptionsDlg>([&](COptionsDlg& dialog) {
        EXPECT_EQ(dialog.GetActivePage(), 2) << "the page open when it closed";
        Ctl<QLineEdit>(dialog.General(), 1095)->clear();
        Ctl<CSpinEdit>(dialog.Threads(), 1052)->setText("3");
        dialog.reject();
    });
    frame.Action(cmd::Options)->trigger();
    EXPECT_EQ(settings.m_nThreads, 5) << "Cancel changes nothing";

    // OK with no log file name has to do two things: close the log opened by the first run and
    // remove the stored name, rather than store an empty one.
    OnNextDialog<COptionsDlg>([&](COptionsDlg& dialog) {
        Ctl<QLineEdit>(dialog.General(), 1095)->clear();
        dialog.accept();
    });
    frame.Action(cmd::Options)->trigger();
    EXPECT_FALSE(IsLogFileOpen());
    EXPECT_EQ(store::GetKind("General", "Log File"), store::ValueKind::Missing)
        << "an empty log file name removes the value";
}

TEST_F(OptionsCommandTest, ALastTabThatNamesNoPageOpensTheFirst) {
    Start();
    store::SetInt("General", "Last Tab", 9);
    // The dialog overwrites this with a page index. If it never opened, -1 would remain and fail
    // the check.
    int shown = -1;
    OnNextDialog<COptionsDlg>([&](COptionsDlg& dialog) {
        shown = dialog.GetActivePage();
        dialog.reject();
    });
    Frame().Action(cmd::Options)->trigger();
    EXPECT_EQ(shown, 0);
}

TEST_F(OptionsCommandTest, NoneGivesTheProductNameAloneInTheRequest) {
    Start();
    OnNextDialog<COptionsDlg>([&](COptionsDlg& dialog) {
        // Registered inside the outer callback, when the options dialog is already open, so that
        // the next dialog is the picker and not the options dialog itself.
        OnNextDialog<CUserAgentDlg>([](CUserAgentDlg& picker) {
            picker.List()->setCurrentRow(0);
            picker.accept();
        });
        Ctl<QPushButton>(dialog.General(), 1091)->click();
        dialog.accept();
    });
    Frame().Action(cmd::Options)->trigger();
    CCrawlEngine& engine = Doc().Engine();
    EXPECT_EQ(engine.Settings().m_strUserAgent, "");
    EXPECT_EQ(store::GetKind("General", "User Agent"), store::ValueKind::Missing);
    // The headers are built without a crawl. An empty agent does not leave the header out: the
    // product name goes there on its own.
    engine.BuildRequestHeaders();
    EXPECT_NE(engine.GetRequestHeaders().find("User-Agent: Sitegarner\r\n"), std::string::npos)
        << engine.GetRequestHeaders();
}

}  // namespace
