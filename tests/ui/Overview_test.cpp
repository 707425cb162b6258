// What a user looks for in the main window: the copy on disk, the problems of a crawl in one
// list, the batch list to edit, the log to copy from, recent profiles, the proxy, and a
// layout that holds at any window size.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <QHeaderView>

#include "app/CSitegarnerDoc.h"
#include "common/Log.h"
#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "platform/SettingsStore.h"
#include "support/FixtureServer.h"
#include "ui/CBatchBar.h"
#include "ui/CHistoryCombo.h"
#include "ui/CLinkTreeModel.h"
#include "ui/CListBar.h"
#include "ui/CLogBar.h"
#include "ui/CMainFrame.h"
#include "ui/COptionsDlg.h"
#include "ui/CGeneralPage.h"
#include "ui/CSavePage.h"
#include "ui/CThreadsPage.h"
#include "ui/CSecurityPage.h"
#include "ui/CProblemsBar.h"
#include "ui/CSitegarnerDetailsView.h"
#include "ui/CSitegarnerTreeView.h"
#include "UiSite.h"
#include "UiTestEnv.h"

namespace {

class OverviewTest : public UiTest {
protected:
    void Crawl() {
        ServeClubSite(m_server, 0);
        Start();
        Frame().AddressBox()->InsertFirst(m_server.Url("/"));
        Frame().Go();
        ASSERT_TRUE(WaitForIdle());
    }
    CLink* Find(const std::string& path) { return Doc().Engine().FindVisited(m_server.Url(path)); }
    CFixtureServer m_server;
};

TEST_F(OverviewTest, StatusPanesNeverOverlapHoweverNarrowTheWindow) {
    Start();
    CMainFrame& frame = Frame();
    for (int width : {1200, 700, 480, 320}) {
        SCOPED_TRACE(width);
        frame.resize(width, 500);
        QTest::qWait(20);
        QRect previous;
        for (int pane = 1; pane < 8; ++pane) {
            auto* label = frame.statusBar()->findChild<QLabel*>(QString("Pane%1").arg(pane));
            ASSERT_NE(label, nullptr);
            if (!label->isVisible())
                continue;
            QRect at = label->geometry();
            EXPECT_FALSE(at.intersects(previous)) << pane;
            EXPECT_LE(at.right(), frame.statusBar()->width()) << pane << " ends inside the bar";
            previous = at;
        }
    }
}

}  // namespace

namespace {

// The focusable controls of a page in the order Tab visits them, and in reading order (by
// rows from the top, left to right within a row).
QList<QWidget*> TabOrder(QWidget* page) {
    QList<QWidget*> order;
    QWidget* first = nullptr;
    for (QWidget* w = page->nextInFocusChain(); w && w != first; w = w->nextInFocusChain()) {
        if (!first)
            first = w;
        // A spin box's line edit is the spin box's own part.
        if (page->isAncestorOf(w) && w->isVisibleTo(page) && (w->focusPolicy() & Qt::TabFocus) &&
            !qobject_cast<QAbstractSpinBox*>(w->parentWidget()) && !order.contains(w))
            order << w;
    }
    return order;
}

QList<QWidget*> ReadingOrder(QWidget* page, QList<QWidget*> widgets) {
    auto at = [page](QWidget* w) { return w->mapTo(page, QPoint(0, 0)); };
    std::stable_sort(widgets.begin(), widgets.end(), [&](QWidget* a, QWidget* b) {
        QPoint pa = at(a), pb = at(b);
        // One row: their vertical extents overlap.
        bool sameRow = pa.y() < pb.y() + b->height() && pb.y() < pa.y() + a->height();
        return sameRow ? pa.x() < pb.x() : pa.y() < pb.y();
    });
    return widgets;
}

std::string Names(const QList<QWidget*>& widgets) {
    QStringList names;
    for (QWidget* w : widgets)
        names << (w->objectName().isEmpty() ? QString(w->metaObject()->className())
                                             : w->objectName());
    return names.join(' ').toStdString();
}

}  // namespace

TEST_F(OverviewTest, TabFollowsTheLayoutOfEveryOptionsPage) {
    Start();
    COptionsDlg dialog(&Frame());
    dialog.Load(Doc().Engine().Settings());
    dialog.show();
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        dialog.SetActivePage(page);
        QTest::qWait(20);
        QWidget* shown = page == 0   ? static_cast<QWidget*>(dialog.General())
                         : page == 1 ? static_cast<QWidget*>(dialog.Save())
                         : page == 2 ? static_cast<QWidget*>(dialog.Threads())
                                     : static_cast<QWidget*>(dialog.Security());
        QList<QWidget*> tab = TabOrder(shown);
        ASSERT_GE(tab.size(), 3);
        EXPECT_EQ(Names(tab), Names(ReadingOrder(shown, tab)));
    }
}
