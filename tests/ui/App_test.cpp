/*
 * Runs the application inside the test process and checks its splash, notices, command line,
 * hand-over to a running instance and help pages. Most tests prepare the settings store or the
 * splash delay, call Start, act on Frame() or App(), and poll with WaitFor, because many results
 * come only once the event loop has run. The order matters: what a start reads must be set before
 * Start, and a test that starts twice in its own process calls Stop in between.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "app/CSitegarnerDoc.h"
#include "common/BuildConfig.h"
#include "platform/SettingsStore.h"
#include "support/FixtureServer.h"
#include "ui/CHistoryCombo.h"
#include "ui/CMainFrame.h"
#include "ui/CSitegarnerApp.h"
#include "ui/CSitegarnerTreeView.h"
#include "ui/CSplashWnd.h"
#include "ui/Dialogs.h"
#include "ui/Help.h"
#include "UiTestEnv.h"

namespace {

class AppTest : public UiTest {
protected:
    void TearDown() override {
        // The delay is set through a static function and outlives the application object, so it
        // goes back to 0 after each test. With nothing else set, a start is expected to use 3500
        // ms.
        UiTest::TearDown();
        CSitegarnerApp::SetSplashDelayForTest(0);
    }
};

// Counts the events of one type that reach a widget (of paint events those of the whole
// widget), and notes the order in which named
// windows are shown.
class CEventLog : public QObject {
public:
    // A filter on the application object sees the events of all its widgets, so a log made before
    // Start also catches windows that do not exist yet.
    explicit CEventLog(QEvent::Type counted) : m_counted(counted) {
        qApp->installEventFilter(this);
    }
    ~CEventLog() override { qApp->removeEventFilter(this); }
    // Starts the count again from zero for a new target; the list of shown windows is kept.
    void Watch(QObject* target) {
        m_pTarget = target;
        m_nCount = 0;
    }
    int Count() const { return m_nCount; }
    const QStringList& Shown() const { return m_shown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Whole repaints only: a child's repaint paints the part of its parent below it.
        if (watched == m_pTarget && event->type() == m_counted &&
            (m_counted != QEvent::Paint ||
             static_cast<QPaintEvent*>(event)->rect() == static_cast<QWidget*>(watched)->rect()))
            ++m_nCount;
        // Only top-level widgets are noted. The type test must come before the cast, as the filter
        // also sees objects that are not widgets.
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            m_shown << watched->objectName();
        // False lets the event go on to its receiver, so the log does not disturb what it watches.
        return false;
    }

private:
    QEvent::Type m_counted;
    // Not owned, and only compared with the receiver; while it is null nothing is counted.
    QObject* m_pTarget = nullptr;
    int m_nCount = 0;
    QStringList m_shown;
};

TEST_F(AppTest, TheSplashShowsCentredWhileTheWindowIsBuiltAndGoesAtTheFirstPress) {
    // Longer than any test: only the press may remove it.
    CSitegarnerApp::SetSplashDelayForTest(600000);
    struct Case {
        const char* what;
        std::function<void(CMainFrame&, CSplashWnd&)> press;
    };
    const Case cases[] = {
        {"a key in the address box",
         [](CMainFrame& frame, CSplashWnd&) {
             QTest::keyClick(frame.AddressBox()->lineEdit(), Qt::Key_X);
         }},
        {"a click in the tree",
         [](CMainFrame& frame, CSplashWnd&) {
             QTest::mouseClick(frame.TreeView()->viewport(), Qt::LeftButton);
         }},
        {"a click on the splash itself",
         [](CMainFrame&, CSplashWnd& splash) { QTest::mouseClick(&splash, Qt::LeftButton); }},
        {"a press on the window's title bar",
         [](CMainFrame& frame, CSplashWnd&) {
             // Built by hand because QTest's mouse helpers send client-area events only; y = -10
             // lies above the client area, where a title bar would be.
             QMouseEvent press(QEvent::NonClientAreaMouseButtonPress, QPointF(40, -10),
                               frame.mapToGlobal(QPointF(40, -10)), Qt::LeftButton, Qt::LeftButton,
                               Qt::NoModifier);
             QApplication::sendEvent(&frame, &press);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made before Start, so that the order in which the splash and the main window appear is
        // recorded.
        CEventLog log(QEvent::Paint);
        Start();
        // A guarded pointer: it turns null when the splash is destroyed, which lets the checks
        // below see the deletion without touching a dead object.
        QPointer<CSplashWnd> splash = App().Splash();
        ASSERT_TRUE(splash);
        EXPECT_TRUE(splash->isVisible());
        EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(splash->size(), CSplashWnd::PictureSize());
        EXPECT_EQ(splash->geometry().center(),
                  QGuiApplication::primaryScreen()->availableGeometry().center());
        // value(0) gives an empty string when no window was shown, so the check fails instead of
        // reading past the list.
        EXPECT_EQ(log.Shown().value(0), "Splash") << "shown before the main window";
        EXPECT_TRUE(log.Shown().contains("MainFrame"));
        QTest::qWait(50);
        EXPECT_TRUE(splash) << "nothing but a press or the delay removes it";

        // Watching begins just before the press, so paints from the start do not count and a whole
        // repaint must follow the press.
        log.Watch(&Frame());
        c.press(Frame(), *splash);
        EXPECT_TRUE(WaitFor([&] { return !splash; })) << "it deletes itself";
        EXPECT_EQ(App().Splash(), nullptr);
        EXPECT_TRUE(WaitFor([&] { return log.Count() > 0; })) << "the main window repaints";
        Stop();
    }
}

TEST_F(AppTest, TheKeyThatRemovesTheSplashStillReachesItsTarget) {
    Start();
    ASSERT_TRUE(App().Splash());
    // The splash is still up when "a" arrives. Finding "ab" in the box shows that the first key
    // was not swallowed on its way.
    QTest::keyClicks(Frame().AddressBox()->lineEdit(), "ab");
    EXPECT_TRUE(WaitFor([&] { return App().Splash() == nullptr; }));
    EXPECT_EQ(Frame().AddressBox()->Text(), "ab");
}

TEST_F(AppTest, TheSplashGoesByItselfAfterItsDelay) {
    Start();
    ASSERT_TRUE(App().Splash());
    EXPECT_EQ(App().Splash()->Timer()->interval(), 3500);
    EXPECT_TRUE(App().Splash()->Timer()->isSingleShot());
    EXPECT_TRUE(App().Splash()->Timer()->isActive());
    // Far sooner than 3500 ms, so here the exit, not the timer, must remove the splash.
    Stop();
    EXPECT_EQ(App().Splash(), nullptr) << "the exit steps remove it";

    // Nothing but its timer removes it before Stop; on a loaded machine the start itself may
    // outlast the short delay, so the splash may already be gone when first looked at.
    CSitegarnerApp::SetSplashDelayForTest(40);
    Start();
    EXPECT_TRUE(WaitFor([&] { return App().Splash() == nullptr; }));
}

TEST_F(AppTest, AStartThatHandsOverToTheRunningInstanceShowsNoSplash) {
    Start();
    ASSERT_TRUE(App().Splash());
    // The first start's splash has to be gone, or the null check after the second start would
    // prove nothing.
    App().Splash()->Remove();
    ASSERT_TRUE(WaitFor([&] { return App().Splash() == nullptr; }));
    // This process listens as the running instance, so a second start here hands over.
    EXPECT_FALSE(App().StartUp(std::vector<std::string>{}));
    EXPECT_EQ(App().Splash(), nullptr);
    // The activation is waited for, as it may be delivered only when the event loop runs.
    EXPECT_TRUE(WaitFor([&] { return App().GetActivationCount() == 1; }));
}

TEST_F(AppTest, TheSplashPictureHasItsBackgroundAtEachPixelRatio) {
    for (qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        QImage picture = CSplashWnd::DrawPicture(ratio);
        // At ratio 2 the image has twice the pixels each way, while its device-independent size
        // stays that of the splash.
        EXPECT_EQ(picture.size(), CSplashWnd::PictureSize() * ratio);
        EXPECT_EQ(picture.deviceIndependentSize().toSize(), CSplashWnd::PictureSize());
        // Opaque, as it is painted without a conversion; the field at the foot is green, the
        // sky at the top blue (the committed background was found).
        EXPECT_EQ(picture.format(), QImage::Format_RGB32);
        QColor field = picture.pixelColor(picture.width() / 2, picture.height() - 10);
        EXPECT_GT(field.green(), field.red());
        EXPECT_GT(field.green(), field.blue());
        QColor sky = picture.pixelColor(picture.width() / 3, 4);
        EXPECT_GT(sky.blue(), sky.green());
    }
}

// The About box, from the Help menu and as a first-run notice, links to the stored home page,
// or to the build's when none is stored.
TEST_F(AppTest, TheAboutBoxLinksToTheStoredHomePage) {
    struct Case {
        const char* stored;
        std::string expected;
    };
    const Case cases[] = {
        {"https://garden.example/sitegarner", "https://garden.example/sitegarner"},
        {nullptr, SITEGARNER_HOME_PAGE}};
    // Four runs: each stored value is tried once as a first-run notice and once from the menu.
    for (const Case& c : cases) {
        for (bool firstRun : {true, false}) {
            SCOPED_TRACE(std::string(c.stored ? c.stored : "none") +
                         (firstRun ? " first run" : " menu"));
            if (c.stored)
                store::SetString("General", "Home Page", c.stored);
            else
                store::Remove("General", "Home Page");
            QString link;
            // Set up before the dialog can open; the link is read below without waiting, so the
            // box must have been answered by the time Start or trigger returns.
            OnNextDialog<CAboutDlg>([&](CAboutDlg& about) {
                link = about.HomePageLink()->text();
                about.accept();
            });
            if (firstRun) {
                // An earlier first run in this loop leaves its version stored, which would keep
                // the notices away; 0 makes them due again.
                store::SetInt("General", "Shown Disclaimer", 0);
                // A first run shows this dialog as well, so it needs an answer of its own.
                OnNextDialog<CConditionsDlg>([](CConditionsDlg& dialog) { dialog.accept(); });
                Start({}, true);
            } else {
                Start();
                Frame().Action(cmd::About)->trigger();
            }
            EXPECT_TRUE(link.contains(QString::fromStdString("href=\"" + c.expected + "\"")))
                << link.toStdString();
            Stop();
        }
    }
}

TEST_F(AppTest, TheNoticesAppearOncePerVersion) {
    {
        CDialogAnswerer answer;
        Start({}, true);
        EXPECT_EQ(answer.Shown(),
                  (QStringList{"About Sitegarner", "Sitegarner - Conditions of Use"}));
    }
    // The version is stored as a number, 800 for v8.0. The second start finds it and must show
    // nothing.
    EXPECT_EQ(store::GetInt("General", "Shown Disclaimer"), 800);
    Stop();
    {
        CDialogAnswerer answer;
        Start({}, true);
        EXPECT_TRUE(answer.Shown().isEmpty());
    }
    EXPECT_EQ(CAboutDlg::VersionText(), "Sitegarner v8.0");
}

TEST_F(AppTest, SettingsOfVersionsBefore7AreDiscarded) {
    // On the same scale 650 is below 7.0, so both notices return and the stored address history
    // must be gone after the start.
    store::SetInt("General", "Shown Disclaimer", 650);
    store::SetString("URL History", "0", "http://old.example/");
    CDialogAnswerer answer;
    Start({}, true);
    EXPECT_EQ(answer.Shown().size(), 2);
    EXPECT_EQ(Frame().AddressBox()->count(), 0);
    EXPECT_FALSE(store::SectionExists("URL History"));
}

TEST_F(AppTest, AFileOnTheCommandLineIsOpenedAndDownloaded) {
    CFixtureServer server;
    server.SetCatchAll([](const CFixtureRequest&) { return CFixtureReply(200, "<html></html>"); });
    // The argument with the leading dash must be passed over: the address after it is the one
    // opened.
    Start({"-logurls_not", server.Url("/from-the-command-line")});
    EXPECT_EQ(Frame().AddressBox()->Text(), server.Url("/from-the-command-line"));
    ASSERT_TRUE(WaitForIdle());
    // Exactly one request: opening and downloading must not fetch the page twice.
    EXPECT_EQ(server.RequestCount("/from-the-command-line"), 1u);
    EXPECT_EQ(Frame().GetPaneText(0), "Download complete");
}

TEST_F(AppTest, ASecondStartBringsTheFirstForwardAndHandsOverItsFile) {
    Start();
    // Minimized first, so that the later check proves the hand-over restored the window.
    Frame().showMinimized();
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child process gets the offscreen platform, so it needs no display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(env);
    second.start(SITEGARNER_EXE, {"http://handed.example/over"});
    ASSERT_TRUE(second.waitForStarted(10000));
    bool ended = false;
    // The first instance answers on this thread, so the loop must run while the second waits.
    (void)QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000);
    ended = second.state() == QProcess::NotRunning;
    // A child that hangs is killed before the assertion below, which would leave the test at once.
    if (!ended) {
        second.kill();
        second.waitForFinished(2000);
    }
    ASSERT_TRUE(ended) << "the second start must end by itself";
    // Checked along with the exit code, which means something only after a normal exit.
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(WaitFor([&] { return App().GetActivationCount() == 1; }));
    EXPECT_FALSE(Frame().isMinimized());
    // The file is waited for separately, as the activation may be counted before the document has
    // opened it.
    ASSERT_TRUE(WaitFor([&] { return Doc().Root().GetUrl() == "http://handed.example/over"; }));
    EXPECT_EQ(Frame().AddressBox()->Text(), "http://handed.example/over");
    EXPECT_FALSE(Doc().IsDownloading()) << "a handed-over file is opened, not downloaded";
}

TEST(Help, RequestsMapToTheirTopicsAndEveryPageExists) {
    struct Row {
        unsigned id;
        int topic;
    };
    // Several ids may share a topic, as 176 and 183 do with 7. An id raised by 0x20000 must give
    // the same topic as the plain one (153 gives 2), and the unlisted id 1 falls back to 0.
    const Row rows[] = {{151, 1},   {153, 2}, {105, 3},           {106, 4}, {113, 5},
                        {32829, 6}, {176, 7}, {183, 7},           {184, 0}, {57601, 8},
                        {32805, 8}, {209, 9}, {0x20000 + 153, 2}, {1, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(HelpTopicFor(row.id), row.topic);
    }
    TestApp();
    // Topics 0 to 9 are all those the table above expects.
    for (int topic = 0; topic <= 9; ++topic) {
        SCOPED_TRACE(topic);
        QString page = FindDataFile("help/" + HelpPageFor(topic));
        ASSERT_FALSE(page.isEmpty());
        // More than 200 bytes, so an empty or stub page does not pass.
        EXPECT_GT(QFileInfo(page).size(), 200);
    }
    EXPECT_FALSE(FindDataFile("sounds/ping.wav").isEmpty());
}

}  // namespace
