/*
 * Builds the page's controls and moves their values to and from the public members.
 * UpdateData(false) fills the controls, OnInitPage then ends the initialising phase, and from
 * there on clicks and edits pass through UpdateEnabling, which greys what does not apply.
 * UpdateData(true) checks the numbers and stores them. Controls are known to the base class by
 * number, so the numbers given to Add in the constructor must match those used with Label and
 * EnableControl.
 */
#include "ui/CThreadsPage.h"

#include <algorithm>
#include <climits>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/CSpinEdit.h"
#include "ui/Choosers.h"
#include "ui/FieldCheck.h"
#include "ui/UiUtil.h"

namespace {

constexpr int kSoundFileMax = 32767;

}  // namespace

CThreadsPage::CThreadsPage(QWidget* parent)
    : COptionsPage(106, parent),
      m_pTimeLimit(Add(new QCheckBox(tr("Maximum Total Download T&ime:"), this), 1061)),
      m_pTimeUnit(Add(new QComboBox(this), 1088)),
      m_pTimeValue(Add(new CSpinEdit(this), 1006)),
      m_pThreads(Add(new CSpinEdit(this), 1052)),
      m_pDelay(Add(new CSpinEdit(this), 1080)),
      m_pMaxObject(Add(new CSpinEdit(this), 1081)),
      m_pMaxPageLinks(Add(new CSpinEdit(this), 1089)),
      m_pPlaySound(Add(new QCheckBox(tr("Play sound"), this), 1113)),
      m_pRestoreWindow(Add(new QCheckBox(tr("Restore window (if minimized)"), this), 1114)),
      m_pSoundFile(Add(new QLineEdit(this), 1115)),
      m_pAllowFinish(Add(
          new QCheckBox(tr("Allow current files to finish if user manually aborts download"), this),
          1146)) {
    // The order must follow the TimeUnit values, since UpdateData uses the enum as the index of
    // the list.
    m_pTimeUnit->addItems({tr("Secs"), tr("Mins")});
    m_pTimeValue->SetWidthInDigits(5);
    m_pThreads->SetWidthInDigits(3);
    m_pDelay->SetWidthInDigits(3);
    m_pMaxObject->SetWidthInDigits(8);
    m_pMaxPageLinks->SetWidthInDigits(8);
    auto* browse = Add(new QPushButton(tr("&..."), this), 1116);
    // Otherwise pressing Enter in a field of the dialog could press this button and open the file
    // chooser.
    browse->setAutoDefault(false);
    // Wide enough for the dots with 24 pixels to spare, and at least 8 pixels wider than the
    // button is high.
    browse->setFixedWidth(std::max(browse->fontMetrics().horizontalAdvance("...") + 24,
                                   browse->sizeHint().height() + 8));

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(m_pTimeLimit, 0, 0);
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(m_pTimeValue);
    timeRow->addWidget(m_pTimeUnit);
    timeRow->addStretch(1);
    grid->addLayout(timeRow, 0, 1);
    auto* threadsLabel = new QLabel(tr("Maximum number of &Threads:"), this);
    threadsLabel->setBuddy(m_pThreads);
    grid->addWidget(threadsLabel, 1, 0);
    auto* threadsRow = new QHBoxLayout;
    threadsRow->addWidget(m_pThreads);
    threadsRow->addStretch(1);
    grid->addLayout(threadsRow, 1, 1);
    auto* delayLabel = new QLabel(tr("Inter-object &delay (single thread only):"), this);
    delayLabel->setBuddy(m_pDelay);
    // Tied to the delay's number because UpdateEnabling switches that control; the sound file's
    // label is tied in the same way below. The labels of fields that stay enabled are not
    // registered.
    Label(1080, delayLabel);
    grid->addWidget(delayLabel, 2, 0);
    auto* delayRow = new QHBoxLayout;
    delayRow->addWidget(m_pDelay);
    auto* seconds = new QLabel(tr("seconds"), this);
    delayRow->addWidget(seconds);
    delayRow->addStretch(1);
    grid->addLayout(delayRow, 2, 1);
    auto* largestLabel = new QLabel(tr("&Largest object:"), this);
    largestLabel->setBuddy(m_pMaxObject);
    grid->addWidget(largestLabel, 3, 0);
    auto* largestRow = new QHBoxLayout;
    largestRow->addWidget(m_pMaxObject);
    // An unattended run of a site that serves an endless stream is bounded by it.
    largestRow->addWidget(new QLabel(tr("Kb (0 for no limit)"), this));
    largestRow->addStretch(1);
    grid->addLayout(largestRow, 3, 1);
    auto* linksLabel = new QLabel(tr("Most lin&ks taken from one page:"), this);
    linksLabel->setBuddy(m_pMaxPageLinks);
    grid->addWidget(linksLabel, 4, 0);
    auto* linksRow = new QHBoxLayout;
    linksRow->addWidget(m_pMaxPageLinks);
    linksRow->addWidget(new QLabel(tr("(0 for no limit)"), this));
    linksRow->addStretch(1);
    grid->addLayout(linksRow, 4, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addSpacing(10);

    auto* completion = new QGridLayout;
    completion->addWidget(new QLabel(tr("On completion:"), this), 0, 0);
    completion->addWidget(m_pPlaySound, 0, 1);
    completion->addWidget(m_pRestoreWindow, 1, 1);
    auto* soundLabel = new QLabel(tr("&Sound File:"), this);
    soundLabel->setBuddy(m_pSoundFile);
    Label(1115, soundLabel);
    auto* soundRow = new QHBoxLayout;
    // The indent of 20 sets the file row under the check boxes as something that depends on them.
    soundRow->setContentsMargins(20, 0, 0, 0);
    soundRow->addWidget(soundLabel);
    soundRow->addWidget(m_pSoundFile, 1);
    soundRow->addWidget(browse);
    completion->addLayout(soundRow, 2, 1);
    completion->setColumnStretch(1, 1);
    layout->addLayout(completion);
    layout->addSpacing(10);
    layout->addWidget(m_pAllowFinish);
    layout->addStretch(1);

    // The clicked signal comes from the user only, not from setChecked, so filling the page in
    // UpdateData does not set it off.
    for (QCheckBox* box : {m_pTimeLimit, m_pPlaySound, m_pRestoreWindow})
        connect(box, &QCheckBox::clicked, this, &CThreadsPage::UpdateEnabling);
    // Unlike clicked, textChanged is also sent when UpdateData fills the field; m_bInitialising
    // keeps the handler quiet until OnInitPage.
    connect(m_pThreads, &CSpinEdit::textChanged, this, &CThreadsPage::OnThreadsEdited);
    connect(browse, &QPushButton::clicked, this, &CThreadsPage::ChooseSoundFile);
}

// Loading cannot fail. Saving returns false at the first number that is refused, and the caller
// must then not take the members as a complete new set.
bool CThreadsPage::UpdateData(bool save) {
    if (!save) {
        m_pTimeLimit->setChecked(m_bTimeLimit);
        // A stored unit other than Mins is shown as Secs.
        m_pTimeUnit->setCurrentIndex(m_nTimeUnit == Mins ? Mins : Secs);
        m_pTimeValue->setValue(m_nTimeValue);
        m_pThreads->setValue(m_nThreads);
        m_pDelay->setValue(m_nDelay);
        m_pMaxObject->setValue(m_nMaxObjectKb);
        m_pMaxPageLinks->setValue(m_nMaxPageLinks);
        m_pPlaySound->setChecked(m_bPlaySound);
        m_pRestoreWindow->setChecked(m_bRestoreWindow);
        WriteText(m_pSoundFile, kSoundFileMax, m_strSoundFile);
        m_pAllowFinish->setChecked(m_bAllowFinish);
        return true;
    }
    m_bTimeLimit = m_pTimeLimit->isChecked();
    // The unit is read before the value because it sets the upper bound: 300 is accepted in
    // seconds, where the limit is 7200, but refused in minutes, where it is 120.
    int unit = m_pTimeUnit->currentIndex() == Mins ? Mins : Secs;
    // The numbers are read into locals and copied to the members only after the last check, so a
    // bad fifth field does not leave the first four half stored.
    int value = m_nTimeValue, threads = m_nThreads, delay = m_nDelay, largest = m_nMaxObjectKb;
    if (!ReadInt(m_pTimeValue, 1, TimeValueMax(unit), value) ||
        !ReadInt(m_pThreads, 1, 30, threads) || !ReadInt(m_pDelay, 0, 59, delay) ||
        !ReadInt(m_pMaxObject, 0, INT_MAX, largest))
        return false;
    int links = m_nMaxPageLinks;
    if (!ReadInt(m_pMaxPageLinks, 0, INT_MAX, links))
        return false;
    m_nMaxObjectKb = largest;
    m_nMaxPageLinks = links;
    m_nTimeUnit = unit;
    m_nTimeValue = value;
    m_nThreads = threads;
    m_nDelay = delay;
    m_bPlaySound = m_pPlaySound->isChecked();
    m_bRestoreWindow = m_pRestoreWindow->isChecked();
    m_strSoundFile = FromQ(m_pSoundFile->text());
    m_bAllowFinish = m_pAllowFinish->isChecked();
    return true;
}

void CThreadsPage::OnInitPage() {
    // Must be cleared before the call below, which returns at once while it is set.
    m_bInitialising = false;
    UpdateEnabling();
}

void CThreadsPage::UpdateEnabling() {
    if (m_bInitialising)
        return;
    bool limit = m_pTimeLimit->isChecked();
    EnableControl(1006, limit);
    EnableControl(1088, limit);
    // With 1 as both lower and upper bound, an empty error text means that exactly 1 was typed.
    // For 2, for an empty field or for letters the delay is greyed. The value read is not used.
    int threads = 0;
    bool single = fieldcheck::ReadInt(m_pThreads->text(), 1, 1, threads).isEmpty();
    EnableControl(1080, single);
    bool sound = m_pPlaySound->isChecked();
    EnableControl(1115, sound);
    EnableControl(1116, sound);
}

// Runs at each change of the text, so typing 35 passes quietly at 3 and is reported at 5.
void CThreadsPage::OnThreadsEdited() {
    if (m_bInitialising)
        return;
    // A whole number out of range is reported while it is typed; a field left empty or
    // half-typed waits for the page to be left.
    int threads = 0;
    // The widest int range lets a number such as 31 or 0 through as whole, so that it can be told
    // apart from text that is not a number yet. The 1 to 30 tested below are the bounds UpdateData
    // applies, and the two must be changed together.
    bool whole = fieldcheck::ReadInt(m_pThreads->text(), INT_MIN, INT_MAX, threads).isEmpty();
    // Comes before the report, so the delay field already matches the new text when the message
    // appears.
    UpdateEnabling();
    if (whole && (threads < 1 || threads > 30))
        fieldcheck::Report(m_pThreads, fieldcheck::IntegerRangePrompt(1, 30));
}

void CThreadsPage::ChooseSoundFile() {
    QString path = choosers::ChooseOpenFile(this, tr("Sound File"), m_pSoundFile->text(),
                                            tr("Sound Files (*.wav)"), "wav");
    // An empty path means nothing was chosen; the field and the member keep what they had.
    if (path.isEmpty())
        return;
    // The member takes the path at once, without waiting for UpdateData(true), which later reads
    // it back from the field.
    m_strSoundFile = FromQ(path);
    WriteText(m_pSoundFile, kSoundFileMax, m_strSoundFile);
}
