#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QObject>
#include <QStringList>

#include "support/TempDir.h"

class CMainFrame;
class CSitegarnerApp;
class CSitegarnerDoc;
class QTimer;

// The one application object of the widget tests, on the offscreen platform with a private
// runtime folder. Created at the first call.
CSitegarnerApp& TestApp();

// Answers every message box and dialog that opens while it lives: message boxes with the
// button given, other dialogs are accepted. Records what was shown, in order.
class CDialogAnswerer : public QObject {
public:
    explicit CDialogAnswerer(QMessageBox::StandardButton button = QMessageBox::Yes);
    ~CDialogAnswerer() override;
    void SetButton(QMessageBox::StandardButton button) { m_button = button; }
    // Message box texts, or the window titles of other dialogs.
    const QStringList& Shown() const { return m_shown; }

private:
    void Poll();
    QTimer* m_pTimer;
    QMessageBox::StandardButton m_button;
    QStringList m_shown;
};

// A fresh settings store and save folder per test, the program started on them, and shut
// down again at the end.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program (once per test unless it was shut down); with notices off the store
    // says they were seen.
    void Start(const std::vector<std::string>& args = {}, bool notices = false);
    void Stop();

    CSitegarnerApp& App();
    CMainFrame& Frame();
    CSitegarnerDoc& Doc();

    // Waits (bounded) for the crawl to end and its events to be handled.
    bool WaitForIdle(int timeoutMs = 30000);
    // Runs the event loop until pred holds (bounded).
    static bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 10000);

    std::unique_ptr<CTempDir> m_pDir;
    std::string m_strSaveDir;
};
