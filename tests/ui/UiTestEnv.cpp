/*
 * Runs the real desktop program inside the test process, without a screen. One application object
 * serves all tests, while UiTest gives each its own store and save folder, starts the program on
 * them and shuts it down. Waiting always runs the event loop, since the crawl's results reach the
 * window through it.
 */
#include "UiTestEnv.h"

#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include "app/CSitegarnerDoc.h"
#include "platform/SettingsStore.h"
#include "support/TestState.h"
#include "ui/CMainFrame.h"
#include "ui/CSitegarnerApp.h"

namespace {

QtMessageHandler g_previousHandler = nullptr;

// The offscreen platform says at every window that it cannot do what a real one does.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains("This plugin does not support"))
        return;
    g_previousHandler(type, context, text);
}

}  // namespace

CSitegarnerApp& TestApp() {
    static CTempDir runtime;
    // Never destroyed: a QApplication destroyed among the exit handlers crashes in Qt's own
    // teardown. It stays reachable, so leak checkers do not count it.
    static CSitegarnerApp* app = [] {
        // Qt reads the platform and folders from the environment, so they must be set before the
        // application is constructed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        chmod(runtime.Path().c_str(), 0700);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.Path()));
        // Whatever the tests leave, the user's own store is never touched.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(runtime / "config"));
        // QApplication keeps references to argc and argv, so they must live as long as it does.
        static int argc = 1;
        static char name[] = "test_ui";
        static char* argv[] = {name, nullptr};
        g_previousHandler = qInstallMessageHandler(QuietHandler);
        return new CSitegarnerApp(argc, argv);
    }();
    return *app;
}

CDialogAnswerer::CDialogAnswerer(QMessageBox::StandardButton button)
    : m_pTimer(new QTimer(this)), m_button(button) {
    connect(m_pTimer, &QTimer::timeout, this, &CDialogAnswerer::Poll);
    // A modal dialog blocks its caller but runs its own event loop, so the timer still fires and
    // can answer it.
    m_pTimer->start(20);
}

CDialogAnswerer::~CDialogAnswerer() = default;

void CDialogAnswerer::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    // A message box is a QDialog too, so it must be tested for first. The text is recorded before
    // the click, which may close the box.
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        m_shown << box->text();
        QAbstractButton* button = box->button(m_button);
        // A box without the wanted button gets its first one, so the test does not hang.
        if (!button)
            button = box->buttons().value(0);
        button->click();
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        m_shown << dialog->windowTitle();
        dialog->accept();
    }
}

void UiTest::SetUp() {
    TestApp();
    ResetProcessStateForTest();
    m_pDir = std::make_unique<CTempDir>();
    store::SetFolder(*m_pDir / "config");
    m_strSaveDir = *m_pDir / "saved";
}

void UiTest::TearDown() {
    // Shut down first, while the store still points at this test's folder, so nothing saved on the
    // way out lands elsewhere.
    Stop();
    store::SetFolder("");
}

void UiTest::Start(const std::vector<std::string>& args, bool notices) {
    if (!notices)
        store::SetInt("General", "Shown Disclaimer", CSitegarnerApp::VersionCode());
    store::SetString("General", "Save Directory", m_strSaveDir);
    store::SetInt("General", "Threads", 4);
    // A failed assertion here leaves only Start, not the test that called it.
    ASSERT_TRUE(App().StartUp(args));
    QTest::qWait(10);
}

void UiTest::Stop() {
    App().ShutDown();
}

CSitegarnerApp& UiTest::App() {
    return TestApp();
}

CMainFrame& UiTest::Frame() {
    return *App().Frame();
}

CSitegarnerDoc& UiTest::Doc() {
    return *App().Doc();
}

bool UiTest::WaitFor(const std::function<bool()>& pred, int timeoutMs) {
    return QTest::qWaitFor(pred, timeoutMs);
}

bool UiTest::WaitForIdle(int timeoutMs) {
    // The result is taken before the extra 50 ms, which let events still queued reach the window.
    bool idle = WaitFor([this] { return !Doc().IsDownloading(); }, timeoutMs);
    QTest::qWait(50);
    return idle;
}
