// View > Only What Changed: after a second run over the club site with one page changed, the
// details list shows only that page below the root; unchecked, every child again.
#include <gtest/gtest.h>

#include <QAction>

#include "app/CSitegarnerDoc.h"
#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "support/FixtureServer.h"
#include "ui/CHistoryCombo.h"
#include "ui/CMainFrame.h"
#include "ui/CSitegarnerDetailsView.h"
#include "ui/CSitegarnerTreeView.h"
#include "UiSite.h"
#include "UiTestEnv.h"

namespace {

class OnlyChangedTest : public UiTest {
protected:
    std::vector<std::string> DetailsUrls() {
        CDetailsModel* model = Frame().DetailsView()->Model();
        std::vector<std::string> urls;
        for (int row = 0; row < model->rowCount(); ++row)
            urls.push_back(model->LinkAt(row)->GetUrl());
        return urls;
    }
    CFixtureServer m_server;
};

TEST_F(OnlyChangedTest, TheDetailsListShowsOnlyWhatTheLastRunChanged) {
    ServeClubSite(m_server, 0);
    Start();
    const std::string root = m_server.Url("/");
    Frame().AddressBox()->InsertFirst(root);
    Frame().Go();
    ASSERT_TRUE(WaitForIdle());
    const std::size_t children = static_cast<std::size_t>(Doc().Root().GetChildCount());
    ASSERT_GE(children, 3u);

    // A new version of one page, and a second run over a fresh tree.
    CFixtureReply about(200, "<html><body><p>The club, renewed.</p></body></html>");
    about.m_strContentType = "text/html";
    about.Header("Last-Modified", "Wed, 15 May 2024 09:30:00 GMT");
    m_server.SetReply("/about.html", about);
    ASSERT_TRUE(Doc().NewCrawl(root, false));
    Frame().Go();
    ASSERT_TRUE(WaitForIdle());
    bool changed = false;
    for (const CrawlChange& change : Doc().GetLastChanges()) {
        const bool isAbout = change.strUrl == m_server.Url("/about.html");
        EXPECT_EQ(change.eKind == ChangeKind::Changed, isAbout) << change.strUrl;
        changed = changed || isAbout;
    }
    ASSERT_TRUE(changed);

    CSitegarnerTreeView* tree = Frame().TreeView();
    tree->setFocus();
    ASSERT_TRUE(tree->SelectLink(&Doc().Root()));
    ASSERT_EQ(Frame().DetailsView()->GetShown(), &Doc().Root());
    EXPECT_EQ(DetailsUrls().size(), 1 + children);
    Frame().OnlyChangedAction()->setChecked(true);
    EXPECT_EQ(DetailsUrls(), (std::vector<std::string>{root, m_server.Url("/about.html")}));
    Frame().OnlyChangedAction()->setChecked(false);
    EXPECT_EQ(DetailsUrls().size(), 1 + children);
}

}  // namespace
