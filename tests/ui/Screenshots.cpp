// Takes the screenshots of docs/screenshots/: the main window idle, during a crawl of the
// club site and after it. Run under an X server (scripts/screenshots.sh starts Xvfb).
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTreeView>

#include "app/CSitegarnerDoc.h"
#include "common/Log.h"
#include "engine/CLink.h"
#include "support/FixtureServer.h"
#include "support/TempDir.h"
#include "ui/CHistoryCombo.h"
#include "ui/CLinkTreeModel.h"
#include "ui/CMainFrame.h"
#include "ui/CSitegarnerApp.h"
#include "ui/CSitegarnerDetailsView.h"
#include "ui/CSitegarnerTreeView.h"
#include "ui/Dialogs.h"
#include "UiSite.h"

namespace {

void Shoot(QWidget& frame, const QString& path) {
    QTest::qWait(400);
    QRect area = frame.frameGeometry();
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                                area.height());
    if (!shot.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

void Expand(CMainFrame& frame, const std::string& suffix) {
    CSitegarnerTreeView* tree = frame.TreeView();
    CLinkTreeModel* model = tree->Model();
    QModelIndex root = model->index(0, 0);
    tree->expand(root);
    for (int i = 0; i < model->rowCount(root); ++i) {
        QModelIndex child = model->index(i, 0, root);
        CLink* link = model->LinkAt(child);
        if (link && link->GetUrl().size() >= suffix.size() &&
            link->GetUrl().compare(link->GetUrl().size() - suffix.size(), suffix.size(), suffix) ==
                0) {
            tree->expand(child);
            tree->setCurrentIndex(child);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);
    CTempDir dir;
    std::string config = dir / "config";
    QDir().mkpath(QString::fromStdString(config + "/Quillfen"));
    WriteFileBytes(
        config + "/Quillfen/Sitegarner.ini",
        "[%General]\nShown%20Disclaimer=800\nThreads=4\nFlags=8045791\nSave%20Directory=" +
            (dir / "saved") + "\n");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    std::string runtime = dir / "runtime";
    QDir().mkpath(QString::fromStdString(runtime));
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    CFixtureServer server;
    ServeClubSite(server, 180);

    int appArgc = 1;
    char* appArgv[] = {argv[0], nullptr};
    CSitegarnerApp app(appArgc, appArgv);
    if (!app.StartUp())
        return 1;
    CMainFrame& frame = *app.Frame();
    frame.move(40, 30);
    frame.resize(1180, 720);
    std::string url = server.Url("/");
    frame.AddressBox()->InsertFirst(url);
    frame.AddressBox()->Commit();
    Shoot(frame, out + "/main-window-idle.png");

    frame.Go();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1300)
        QTest::qWait(50);
    Expand(frame, "/plants/");
    QTest::qWait(700);
    Shoot(frame, out + "/main-window-crawling.png");

    clock.restart();
    while (app.Doc()->IsDownloading() && clock.elapsed() < 60000)
        QTest::qWait(100);
    QTest::qWait(800);
    Expand(frame, "/plants/");
    Shoot(frame, out + "/main-window-finished.png");

    {
        CAboutDlg about(&frame);
        about.show();
        about.move(frame.frameGeometry().center() - about.rect().center());
        Shoot(about, out + "/about-box.png");
    }
    frame.close();
    app.ShutDown();
    return 0;
}
