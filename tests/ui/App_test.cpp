#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include "app/CSitegarnerDoc.h"
#include "platform/SettingsStore.h"
#include "support/FixtureServer.h"
#include "ui/CHistoryCombo.h"
#include "ui/CMainFrame.h"
#include "ui/CSitegarnerApp.h"
#include "ui/Dialogs.h"
#include "ui/Help.h"
#include "UiTestEnv.h"

namespace {

class AppTest : public UiTest {};

TEST_F(AppTest, TheNoticesAppearOncePerVersion) {
    {
        CDialogAnswerer answer;
        Start({}, true);
        EXPECT_EQ(answer.Shown(),
                  (QStringList{"About Sitegarner", "Sitegarner - Conditions of Use"}));
    }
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
    Start({"-logurls_not", server.Url("/from-the-command-line")});
    EXPECT_EQ(Frame().AddressBox()->Text(), server.Url("/from-the-command-line"));
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(server.RequestCount("/from-the-command-line"), 1u);
    EXPECT_EQ(Frame().GetPaneText(0), "Download complete");
}

TEST_F(AppTest, ASecondStartBringsTheFirstForwardAndHandsOverItsFile) {
    Start();
    Frame().showMinimized();
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(env);
    second.start(SITEGARNER_EXE, {"http://handed.example/over"});
    ASSERT_TRUE(second.waitForStarted(10000));
    bool ended = false;
    // The first instance answers on this thread, so the loop must run while the second waits.
    (void)QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000);
    ended = second.state() == QProcess::NotRunning;
    if (!ended) {
        second.kill();
        second.waitForFinished(2000);
    }
    ASSERT_TRUE(ended) << "the second start must end by itself";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(WaitFor([&] { return App().GetActivationCount() == 1; }));
    EXPECT_FALSE(Frame().isMinimized());
    ASSERT_TRUE(WaitFor([&] { return Doc().Root().GetUrl() == "http://handed.example/over"; }));
    EXPECT_EQ(Frame().AddressBox()->Text(), "http://handed.example/over");
    EXPECT_FALSE(Doc().IsDownloading()) << "a handed-over file is opened, not downloaded";
}

TEST(Help, RequestsMapToTheirTopicsAndEveryPageExists) {
    struct Row {
        unsigned id;
        int topic;
    };
    const Row rows[] = {{151, 1},   {153, 2}, {105, 3},           {106, 4}, {113, 5},
                        {32829, 6}, {176, 7}, {183, 7},           {184, 0}, {57601, 8},
                        {32805, 8}, {209, 9}, {0x20000 + 153, 2}, {1, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(HelpTopicFor(row.id), row.topic);
    }
    TestApp();
    for (int topic = 0; topic <= 9; ++topic) {
        SCOPED_TRACE(topic);
        QString page = FindDataFile("help/" + HelpPageFor(topic));
        ASSERT_FALSE(page.isEmpty());
        EXPECT_GT(QFileInfo(page).size(), 200);
    }
    EXPECT_FALSE(FindDataFile("sounds/ping.wav").isEmpty());
}

}  // namespace
