// What the desktop program must survive: trees replaced under its views, a cancelled save,
// a chain of pages 100,000 deep, a close while a crawl ends.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QTest>

#include "app/CSitegarnerDoc.h"
#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "ui/CHistoryCombo.h"
#include "ui/CMainFrame.h"
#include "ui/CSitegarnerApp.h"
#include "ui/Choosers.h"
#include "UiTestEnv.h"

namespace {

class FrameSafetyTest : public UiTest {
protected:
    void TearDown() override {
        choosers::SetAnswerForTest({});
        UiTest::TearDown();
    }
    // A crawl's remains: the root with a page below it, waiting in the resume list.
    void MakeCrawl(const std::string& address) {
        ASSERT_TRUE(Doc().NewCrawl(address, false));
        Doc().Engine().SetVisited(Doc().Root().GetUrl(), &Doc().Root());
        std::string ref;
        CLink* page = Doc().Root().AddChildLink("page.html", ref);
        ASSERT_NE(page, nullptr);
        Doc().Engine().Queue().AddToResume(page);
        Frame().AddressBox()->InsertFirst(address);
    }
};

TEST_F(FrameSafetyTest, SaveProfileAsResetsTheCrawlOnlyOnceTheFileIsWritten) {
    Start();
    MakeCrawl("http://kept.example/");
    QStringList asked;
    QString answer;
    choosers::SetAnswerForTest([&](choosers::Kind kind, const QString& title, const QString&) {
        EXPECT_EQ(kind, choosers::Kind::SaveFile);
        asked << title;
        return answer;
    });

    // Cancel: nothing written, nothing lost.
    Frame().Action(cmd::SaveProfileAs)->trigger();
    ASSERT_EQ(asked, QStringList{"Save Profile As"});
    EXPECT_EQ(Doc().Root().GetChildCount(), 1) << "the crawl's links were dropped";
    EXPECT_EQ(Doc().Engine().Queue().GetResumeCount(), 1u) << "the resume list was dropped";

    // No address: said before any name is asked for, and nothing changes.
    Frame().AddressBox()->InsertFirst("ftp://files.example/");
    {
        CDialogAnswerer ok(QMessageBox::Ok);
        Frame().Action(cmd::SaveProfileAs)->trigger();
        EXPECT_EQ(ok.Shown(),
                  QStringList{"Invalid URL (ftp://files.example/). Cannot save profile."});
    }
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(Doc().Root().GetChildCount(), 1);

    // A name that cannot be written: the links stay too.
    Frame().AddressBox()->InsertFirst("http://kept.example/");
    answer = QString::fromStdString(*m_pDir / "no/such/folder/p.garn");
    {
        CDialogAnswerer ok(QMessageBox::Ok);
        Frame().Action(cmd::SaveProfileAs)->trigger();
        EXPECT_EQ(ok.Shown().size(), 1);
    }
    EXPECT_EQ(Doc().Root().GetChildCount(), 1);
    EXPECT_EQ(Doc().Engine().Queue().GetResumeCount(), 1u);

    // Written: then the crawl starts afresh from the profile's root.
    answer = QString::fromStdString(*m_pDir / "site");
    Frame().Action(cmd::SaveProfileAs)->trigger();
    const std::string path = *m_pDir / "site.garn";
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(path)));
    EXPECT_EQ(Doc().Root().GetChildCount(), 0);
    EXPECT_EQ(Doc().Engine().Queue().GetResumeCount(), 0u);
    EXPECT_EQ(Doc().GetAddress(), "http://kept.example/");
    ASSERT_TRUE(Doc().NewCrawl("http://elsewhere.example/", false));
    ASSERT_TRUE(Doc().LoadProfileFile(path));
    EXPECT_EQ(Doc().GetAddress(), "http://kept.example/");
}

}  // namespace
