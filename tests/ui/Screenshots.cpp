// Takes the screenshots of docs/screenshots/: the splash screen, the main window idle, during
// a crawl of the club site and after it, and every dialog; given the address of a
// documentation tree as its second argument, the window over that tree, the failed-and-refused
// list and the Batch bar. Run under an X server (scripts/screenshots.sh starts Xvfb).
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>
#include <QPixmap>
#include <QScreen>
#include <QSplitter>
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
#include "ui/CSplashWnd.h"
#include "engine/CCrawlEngine.h"
#include "engine/filters/CFilter.h"
#include "platform/SettingsStore.h"
#include "ui/CBatchBar.h"
#include "ui/CFilterBar.h"
#include "ui/CProblemsBar.h"
#include "ui/CFilterWizardPages.h"
#include "ui/CFilterWizardSheet.h"
#include "ui/CGeneralPage.h"
#include "ui/CNodeTreeCtrl.h"
#include "ui/COptionsDlg.h"
#include "ui/CSaveFilterDlg.h"
#include "ui/CSecurityPage.h"
#include "ui/CSelectFilterDlg.h"
#include "ui/CSetPasswordDlg.h"
#include "ui/CUserAgentDlg.h"
#include "ui/Dialogs.h"
#include "ui/FilterDialogs.h"
#include "ui/UiUtil.h"
#include "UiSite.h"

namespace {

// Copies a piece of the screen instead of rendering the widget, so the picture holds whatever is
// on view there: the window has to be visible and uncovered. The coordinates are right only for a
// top-level window, whose frame geometry is in screen terms. The wait gives pending paints time to
// arrive. A file that cannot be written is reported on stderr and the run goes on.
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

// Shows a dialog over the frame and takes its picture.
void ShootDialog(QWidget& dialog, CMainFrame& frame, const QString& path) {
    // show() does not block as exec() would, so the picture can be taken from here. The size is
    // settled before the move, because the centring below depends on it: half the dialog's extent
    // is taken from the centre of the frame.
    dialog.show();
    dialog.adjustSize();
    dialog.move(frame.frameGeometry().center() - dialog.rect().center());
    Shoot(dialog, path);
    dialog.hide();
}

// Fills the options dialog from a copy of the settings with sample values. The dialog is only
// shown and hidden, and the copy is not written back to the engine.
void ShootOptions(CMainFrame& frame, CSitegarnerDoc& doc, const QString& out) {
    CrawlSettings settings = doc.Engine().Settings();
    settings.m_strLogFile = "/home/ann/logs/sitegarner.log";
    settings.m_strSaveDirectory = "/home/ann/Desktop/Garned Sites";
    settings.m_strUsername = "ann";
    settings.m_strSaveFileTypes = "text/html;image/gif;image/jpeg";
    COptionsDlg dialog(&frame);
    dialog.Load(settings);
    // Indexed by page number, so the order must match the pages of the dialog: page 0 is written
    // to options-general.png and page 3 to options-security.png.
    const char* names[] = {"general", "save", "threads", "security"};
    for (int page = 0; page < 4; ++page) {
        dialog.SetActivePage(page);
        ShootDialog(dialog, frame, out + QString("/options-%1.png").arg(names[page]));
    }
    CSetPasswordDlg password(&frame);
    password.Field()->setText("secret");
    ShootDialog(password, frame, out + "/options-set-password.png");
    CUserAgentDlg agents(DefaultUserAgent(), &frame);
    ShootDialog(agents, frame, out + "/options-user-agent.png");
}

// Borrows the engine's own filter tree for the pictures. The tree is kept as text at the start and
// rebuilt from it at the end, so a return added in between would leave the sample filters in force
// for later crawls.
void ShootFilters(CMainFrame& frame, CSitegarnerDoc& doc, const QString& out) {
    CFilter& root = doc.Engine().FilterRoot();
    std::string kept = root.ToTreeText();
    // Braces nest: filter 9 holds filter 6, which holds both 5 and 8, while filter 4 stands beside
    // 9 at the top level. This gives the bar several levels to show.
    ReplaceFilterTree(root, "{9;0;1{6;3;1{5;1;cgi-bin,search}{8;1;.zip,.exe}}}{4;text/html}");
    CFilterBar* bar = frame.FilterBar();
    bar->Reload();
    bar->Tree()->expandAll();
    // Floating makes the bar a window of its own, so that its geometry is in screen coordinates,
    // as Shoot needs. It is docked again after the picture.
    bar->setFloating(true);
    bar->resize(340, 260);
    bar->move(frame.frameGeometry().center() - bar->rect().center());
    Shoot(*bar, out + "/filter-bar.png");
    bar->setFloating(false);

    // Each pair is a filter's text without its braces and the name of the picture: "6;3;1" is
    // parsed as "{6;3;1}" and its dialog is written to filter-depth.png.
    const std::pair<const char*, const char*> dialogs[] = {
        {"1;1,1536", "filter-object-size"},   {"2;0,45000.500000", "filter-last-change"},
        {"3;1", "filter-object-type"},        {"4;text/html;image/gif", "filter-mime-type"},
        {"5;1;cgi-bin,search", "filter-url"}, {"6;3;1", "filter-depth"},
        {"7;20", "filter-download-time"},     {"8;1;.exe,.zip", "filter-file-extension"},
        {"9;1;1", "filter-server-depth"},     {"10;7", "filter-age"},
    };
    for (const auto& [text, name] : dialogs) {
        // A fresh holder for each pass makes child 0 the one filter just parsed. It is declared
        // before the dialog and so outlives it.
        CNoFilter holder;
        ReplaceFilterTree(holder, std::string("{") + text + "}");
        std::unique_ptr<CFilterDlg> dialog = CreateFilterDialog(*holder.GetChildFilter(0), &frame);
        ShootDialog(*dialog, frame, out + "/" + name + ".png");
    }

    // Stored before the selection dialog is built, so that it has names to list. They land in the
    // settings of this run, since main sets XDG_CONFIG_HOME to a temporary folder before the
    // application starts.
    store::SetString("Saved Filters", "Club pages", "{9;0;1{6;3;1}}");
    store::SetString("Saved Filters", "Pictures only", "{4;image/gif;image/jpeg}");
    store::SetString("Saved Filters", "Small files", "{1;1,51200}");
    CBoxSink sink(&frame);
    CSaveFilterDlg save(root, sink, &frame);
    save.NameField()->setText("Club pages");
    ShootDialog(save, frame, out + "/filter-save.png");
    CSelectFilterDlg select(&frame);
    select.List()->setCurrentRow(1);
    ShootDialog(select, frame, out + "/filter-select.png");

    // The wizard works on a filter of its own, which keeps its result out of the engine's tree.
    CNoFilter scratch;
    CFilterWizardSheet wizard(scratch, "text/html;image/gif");
    wizard.Page1()->NameField()->setText("Club pages");
    wizard.show();
    wizard.move(frame.frameGeometry().center() - wizard.rect().center());
    // Pages count from 0 and files from 1, so page 0 becomes wizard-page1.png. The phrases are
    // added just before the picture of their page, one at a time through the input field.
    for (int page = 0; page < 9; ++page) {
        if (page == kWizardWords)
            for (const char* word : {"cgi-bin", "search"}) {
                wizard.Page4()->PhraseField()->setText(word);
                wizard.Page4()->AddPhrase();
            }
        Shoot(wizard, out + QString("/wizard-page%1.png").arg(page + 1));
        wizard.next();
    }
    wizard.hide();
    ReplaceFilterTree(root, kept);
    bar->Reload();
}

// Opens the root and each of its direct children whose address ends in suffix. With several
// matches the last one stays selected. Rows are read from the model at the time of the call, so
// links found later in the crawl need another call.
void Expand(CMainFrame& frame, const std::string& suffix) {
    CSitegarnerTreeView* tree = frame.TreeView();
    CLinkTreeModel* model = tree->Model();
    QModelIndex root = model->index(0, 0);
    tree->expand(root);
    for (int i = 0; i < model->rowCount(root); ++i) {
        QModelIndex child = model->index(i, 0, root);
        CLink* link = model->LinkAt(child);
        // The length is compared first, because the subtraction below is unsigned and would wrap
        // for an address shorter than the suffix. For 30 characters and "/plants/", which has 8,
        // the comparison starts at position 22.
        if (link && link->GetUrl().size() >= suffix.size() &&
            link->GetUrl().compare(link->GetUrl().size() - suffix.size(), suffix.size(), suffix) ==
                0) {
            tree->expand(child);
            tree->setCurrentIndex(child);
        }
    }
}

// Waits while the program runs, the event loop turning.
void Pause(int ms) {
    // Sleeps in slices of 50 ms, so the pause may run over by about one slice.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QTest::qWait(50);
}

// Opens the tree at the root's child whose address ends in suffix and selects it.
bool SelectChild(CMainFrame& frame, const std::string& suffix) {
    // Walks the links themselves, not the rows of the model, and stops at the first match, whereas
    // Expand goes on through all children. The root is dereferenced unchecked, so a crawl must
    // have given the tree one.
    CLink& root = *frame.TreeView()->Model()->GetRoot();
    for (int i = 0; i < root.GetChildCount(); ++i) {
        auto* child = static_cast<CLink*>(root.GetChild(i));
        const std::string url = child->GetUrl();
        if (url.size() >= suffix.size() &&
            url.compare(url.size() - suffix.size(), suffix.size(), suffix) == 0) {
            // Showing the link makes it the current row, which is what the next line expands.
            frame.ShowLink(child);
            frame.TreeView()->expand(frame.TreeView()->currentIndex());
            return true;
        }
    }
    return false;
}

// The main window over a documentation tree served on 127.0.0.1 (the script serves the
// Python documentation): during the crawl and after it, the failed-and-refused list, and the
// Batch bar while a batch runs.
void ShootDocs(CSitegarnerApp& app, CMainFrame& frame, const std::string& docs,
               const std::string& club, const std::string& folder, const QString& out) {
    CSitegarnerDoc& doc = *app.Doc();
    // What the club's crawl left open (its report's notice) goes first.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(window))
            window->close();
    // As a maximised window (a bare X server has no window manager to maximise it).
    frame.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    Pause(500);
    frame.OpenAddress(docs, false, false);
    frame.AddressBox()->Commit();
    frame.Go();
    // Long enough for a part of the tree to arrive, yet the crawl should still be running when the
    // picture is taken.
    Pause(4000);
    frame.Splitter()->setSizes({380, frame.Splitter()->width() - 380});
    frame.TreeView()->expand(frame.TreeView()->Model()->index(0, 0));
    frame.ShowLink(&doc.Root());
    Pause(600);
    Shoot(frame, out + "/docs-crawling.png");

    QElapsedTimer clock;
    clock.start();
    // Waits at most ten minutes (600000 ms). If the crawl is still going then, the pictures are
    // taken all the same.
    while (doc.IsDownloading() && clock.elapsed() < 600000)
        QTest::qWait(200);
    // Leaves time for the report's notice to appear, so that the loop below finds it and closes
    // it. An open box would be in the picture, which is copied from the screen.
    Pause(800);
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(window))
            window->close();
    frame.TreeView()->expand(frame.TreeView()->Model()->index(0, 0));
    // Opens the library branch; the next line moves the selection back to the root, so the picture
    // shows the open branch with the root's details.
    SelectChild(frame, "/library/index.html");
    frame.ShowLink(&doc.Root());
    Pause(400);
    Shoot(frame, out + "/docs-finished.png");

    frame.Action(cmd::ViewProblems)->trigger();
    frame.ProblemsBar()->List()->sortByColumn(CProblemsBar::ColumnStatus, Qt::AscendingOrder);
    Pause(400);
    Shoot(frame, out + "/failed-and-refused.png");
    frame.ProblemsBar()->FilterField()->setText("Status:");
    Pause(300);
    Shoot(frame, out + "/failed-and-refused-filtered.png");
    frame.ProblemsBar()->FilterField()->clear();
    frame.ProblemsBar()->hide();

    // A batch: the club site, a page of it, and a saved profile of the tutorial.
    std::string profile = folder + "/Python tutorial.garn";
    // The page is appended directly, so docs must end in a slash; the same holds for club, to
    // which "events/" is added further down.
    if (doc.PrepareSaveProfile(docs + "tutorial/index.html"))
        doc.SaveProfileFile(profile);
    frame.OpenAddress(club, false, false);
    frame.BatchBar()->show();
    frame.resizeDocks({frame.BatchBar()}, {330}, Qt::Horizontal);
    QMimeData dropped;
    // Dropped text carries one address per line, here two. The profile is a file and comes in a
    // second drop as a URL, which makes three entries in all.
    dropped.setText(QString::fromStdString(club + "\n" + club + "events/"));
    frame.BatchBar()->TakeDrop(dropped);
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(QString::fromStdString(profile))});
    frame.BatchBar()->TakeDrop(file);
    frame.Go();
    Pause(1500);
    Shoot(frame, out + "/batch-pane.png");
    // Restarted so that the batch gets ten minutes of its own, whatever the crawl before it used
    // up.
    clock.restart();
    while (doc.IsDownloading() && clock.elapsed() < 600000)
        QTest::qWait(200);
    frame.BatchBar()->hide();
    Pause(300);
}

}  // namespace

// The order matters: settings and environment are prepared first, then the site is served, then
// the application is built. The pictures follow the life of one crawl, from idle through running
// to finished, and the dialogs come after it.
int main(int argc, char** argv) {
    QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);
    CTempDir dir;
    std::string config = dir / "config";
    QDir().mkpath(QString::fromStdString(config + "/Quillfen"));
    // Written in the form that QSettings reads: "%General" is its escape for a section really
    // called General, and "%20" stands for a space in a key. The save directory lies in the
    // temporary folder, so files saved by the crawls go there.
    WriteFileBytes(
        config + "/Quillfen/Sitegarner.ini",
        "[%General]\nShown%20Disclaimer=800\nThreads=4\nFlags=8045791\nSave%20Directory=" +
            (dir / "saved") + "\n");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    std::string runtime = dir / "runtime";
    QDir().mkpath(QString::fromStdString(runtime));
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    // Declared before the application and therefore destroyed after it, so the site is there for
    // as long as the application may ask for pages.
    CFixtureServer server;
    ServeClubSite(server, 180);

    // Only the program's name is passed on, which keeps the output folder and the documentation
    // address out of the application's own arguments. Both variables outlive app.
    int appArgc = 1;
    char* appArgv[] = {argv[0], nullptr};
    CSitegarnerApp app(appArgc, appArgv);
    if (!app.StartUp())
        return 1;
    // The splash screen shows while the window is built; it goes before the window is taken.
    if (CSplashWnd* splash = app.Splash()) {
        Shoot(*splash, out + "/splash-screen.png");
        splash->Remove();
    }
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
    // With the wait after Expand this puts the picture about two seconds into the crawl, when the
    // tree has rows to open but the site should not be finished.
    while (clock.elapsed() < 1300)
        QTest::qWait(50);
    Expand(frame, "/plants/");
    QTest::qWait(700);
    Shoot(frame, out + "/main-window-crawling.png");

    clock.restart();
    // Gives up after a minute, so a crawl that hangs cannot stop the run.
    while (app.Doc()->IsDownloading() && clock.elapsed() < 60000)
        QTest::qWait(100);
    QTest::qWait(800);
    // Repeated because the first call saw only the links known at that moment.
    Expand(frame, "/plants/");
    Shoot(frame, out + "/main-window-finished.png");

    {
        CAboutDlg about(app.Doc()->Engine().Settings().m_strHomePage, &frame);
        about.show();
        about.move(frame.frameGeometry().center() - about.rect().center());
        Shoot(about, out + "/about-box.png");
    }
    ShootOptions(frame, *app.Doc(), out);
    ShootFilters(frame, *app.Doc(), out);
    // Comes last, since it resizes the window and replaces the club's crawl with another one.
    if (argc > 2)
        ShootDocs(app, frame, argv[2], url, dir.Path(), out);
    frame.close();
    app.ShutDown();
    return 0;
}
