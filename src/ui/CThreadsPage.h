#pragma once

#include <string>

#include "settings/CrawlSettings.h"
#include "ui/COptionsPage.h"

class CSpinEdit;
class QCheckBox;
class QComboBox;
class QLineEdit;

// The Options dialog's "Threads" page (template 106): the time limit, the number of threads
// and the delay between objects, and what happens when a download completes.
class CThreadsPage : public COptionsPage {
    Q_OBJECT

public:
    explicit CThreadsPage(QWidget* parent = nullptr);

    bool UpdateData(bool save) override;
    void OnInitPage() override;
    // The time value and its unit only with the time limit on, the delay only with exactly one
    // thread typed, the sound file only with the sound on. Never while initialising.
    void UpdateEnabling();
    void ChooseSoundFile();

    enum TimeUnit { Secs = 0, Mins = 1 };
    // The range of the time value in a unit.
    static int TimeValueMax(int unit) { return unit == Mins ? 120 : 7200; }

    bool m_bTimeLimit = true;
    int m_nTimeUnit = Mins;
    int m_nTimeValue = 30;
    int m_nThreads = 2;
    int m_nDelay = 0;
    // The largest object a crawl saves, in Kb; 0: no limit.
    int m_nMaxObjectKb = 0;
    int m_nMaxPageLinks = kDefaultMaxPageLinks;
    bool m_bPlaySound = false;
    bool m_bRestoreWindow = false;
    std::string m_strSoundFile;
    bool m_bAllowFinish = false;
    bool m_bInitialising = true;

private:
    // The threads text changed: a number out of range is reported at once.
    void OnThreadsEdited();

    QCheckBox* m_pTimeLimit;
    QComboBox* m_pTimeUnit;
    CSpinEdit* m_pTimeValue;
    CSpinEdit* m_pThreads;
    CSpinEdit* m_pDelay;
    CSpinEdit* m_pMaxObject;
    CSpinEdit* m_pMaxPageLinks;
    QCheckBox* m_pPlaySound;
    QCheckBox* m_pRestoreWindow;
    QLineEdit* m_pSoundFile;
    QCheckBox* m_pAllowFinish;
};
