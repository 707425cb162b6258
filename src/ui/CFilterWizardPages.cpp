/*
 * Builds the nine pages of the filter wizard and keeps the user's answers in plain members beside
 * the controls. Each constructor lays its page out with PageLayout and mostly Put, sets the
 * controls from the members' starting values and connects signals that copy later changes back.
 * What is not followed live, such as the phrases, the number of days and the ticked types, is
 * collected in validatePage when the user moves on. Page 2 also decides which page follows it.
 */
#include "ui/CFilterWizardPages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWizard>

#include "common/StrUtil.h"
#include "platform/LocalDate.h"
#include "ui/CSpinEdit.h"
#include "ui/CTypeListBox.h"
#include "ui/FieldCheck.h"
#include "ui/FilterDialogs.h"
#include "ui/UiUtil.h"

namespace {

// Returns the widget, so that naming fits into a member initializer. The names are unique only
// within a page: "ctl1129" is on pages 2 and 4, "ctl1145" on pages 7 and 8. Look a control up from
// its page, not from the whole wizard.
template <typename T>
T* Named(T* widget, int id) {
    widget->setObjectName(QString("ctl%1").arg(id));
    return widget;
}

// The page's layout: its question at the top, "Click Next to continue." at the bottom.
QVBoxLayout* PageLayout(QWizardPage* page, int templateId, const QString& title,
                        const QString& question, bool clickNext = true) {
    page->setObjectName(QString("WizardPage%1").arg(templateId));
    page->setTitle(title);
    auto* layout = new QVBoxLayout(page);
    auto* text = new QLabel(question, page);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addSpacing(8);
    // With clickNext set, the stretch and the label are the last two items of the layout, and Put
    // counts on that.
    if (clickNext) {
        auto* next = new QLabel(QObject::tr("Click Next to continue."), page);
        next->setObjectName("ClickNext");
        // Kept at the bottom: the page's own controls go in above it.
        layout->addStretch(1);
        layout->addWidget(next);
    }
    return layout;
}

// Inserts a widget above the stretch and "Click Next to continue.".
void Put(QVBoxLayout* layout, QWidget* widget) {
    // A fresh page holds question, spacing, stretch and label, so count is 4 and the first widget
    // goes in at 2; the next finds 5 items and goes in at 3. Calls therefore stack downwards in
    // the order they are made.
    layout->insertWidget(layout->count() - 2, widget);
}

// Widgets that were put into the inner layout without a parent become children of the page here.
void Put(QVBoxLayout* layout, QLayout* inner) {
    layout->insertLayout(layout->count() - 2, inner);
}

// Letter case matters only between words that are otherwise equal: "ABC" and "abc" tie at first,
// then the capital's lower code puts "ABC" in front. Different words therefore never compare as
// equal, and the order is a full one.
bool ListOrderBefore(const QString& a, const QString& b) {
    int folded = QString::compare(a, b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

}  // namespace

// Page 1.

CFilterWizardPage1::CFilterWizardPage1(QWidget* parent)
    : QWizardPage(parent), m_pName(Named(new QLineEdit, 1124)) {
    QVBoxLayout* layout =
        PageLayout(this, 118, tr("Create Filter"),
                   tr("This Wizard helps you to create basic filters which control the way "
                      "Sitegarner will download pages and objects from websites."));
    auto* label = new QLabel(tr("Please enter a &name for your new filter:"), this);
    label->setBuddy(m_pName);
    Put(layout, label);
    Put(layout, m_pName);
    // The wizard asks isComplete again only when told to, so without this connection Next would
    // not follow the typing.
    connect(m_pName, &QLineEdit::textChanged, this, &QWizardPage::completeChanged);
}

// One character is enough; Next stays disabled while the field is empty.
bool CFilterWizardPage1::isComplete() const {
    return !m_pName->text().isEmpty();
}

std::string CFilterWizardPage1::GetName() const {
    return FromQ(m_pName->text());
}

// Page 2.

CFilterWizardPage2::CFilterWizardPage2(QWidget* parent) : QWizardPage(parent) {
    QVBoxLayout* layout = PageLayout(
        this, 119, tr("Crawl Depth"),
        tr("Should the download be limited to just sub-directories of the starting URL?"));
    auto* only = Named(
        new QRadioButton(tr("Only download files in &sub-directories of the root."), this), 1128);
    auto* any = Named(new QRadioButton(tr("Download from &any directory."), this), 1129);
    Put(layout, only);
    Put(layout, any);
    (m_bSubDirsOnly ? only : any)->setChecked(true);
    // The two buttons share a parent and so exclude each other. Picking the other one turns this
    // one off, which also emits toggled, so a single connection follows both answers.
    connect(only, &QRadioButton::toggled, this, [this](bool on) { m_bSubDirsOnly = on; });
}

// Going straight to the words page leaves page 3 unvisited, and its m_bRootServerOnly simply keeps
// the value it had.
int CFilterWizardPage2::nextId() const {
    // The root address fixes the server when only its sub-directories are wanted.
    return m_bSubDirsOnly ? kWizardWords : kWizardServers;
}

// Page 3.

CFilterWizardPage3::CFilterWizardPage3(QWidget* parent) : QWizardPage(parent) {
    QVBoxLayout* layout =
        PageLayout(this, 120, tr("Target Servers"),
                   tr("Which servers/domains would you like to download pages and objects from?"));
    auto* root = Named(
        new QRadioButton(tr("Only download from the server specified in the &root URL"), this),
        1125);
    auto* any =
        Named(new QRadioButton(tr("Download pages from &any server or domain"), this), 1126);
    Put(layout, root);
    Put(layout, any);
    (m_bRootServerOnly ? root : any)->setChecked(true);
    // One connection is enough here as well: choosing "any" switches "root" off and stores false.
    connect(root, &QRadioButton::toggled, this, [this](bool on) { m_bRootServerOnly = on; });
}

// Page 4.

CFilterWizardPage4::CFilterWizardPage4(QWidget* parent)
    : QWizardPage(parent),
      m_pPhrase(Named(new QLineEdit, 1129)),
      m_pAdd(Named(new QPushButton(tr("&Add")), 114)),
      m_pDelete(Named(new QPushButton(tr("&Delete")), 115)),
      m_pList(Named(new QListWidget, 1131)) {
    QVBoxLayout* layout =
        PageLayout(this, 121, tr("URL Restrictions"),
                   tr("Specify any keywords/phrases which, if found in a URL, will cause it to "
                      "be skipped."));
    auto* grid = new QGridLayout;
    auto* label = new QLabel(tr("Phrase:"), this);
    label->setBuddy(m_pPhrase);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_pPhrase, 0, 1);
    grid->addWidget(m_pAdd, 0, 2);
    m_pList->setMinimumHeight(100);
    grid->addWidget(m_pList, 1, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(m_pDelete);
    side->addStretch(1);
    grid->addLayout(side, 1, 2);
    grid->setColumnStretch(1, 1);
    Put(layout, grid);
    // Push buttons in a dialog are auto-default, so Enter in the phrase field could press one of
    // these instead of the wizard's own default button.
    m_pAdd->setAutoDefault(false);
    m_pDelete->setAutoDefault(false);
    connect(m_pPhrase, &QLineEdit::textChanged, this, &CFilterWizardPage4::UpdateButtons);
    connect(m_pList, &QListWidget::itemSelectionChanged, this, &CFilterWizardPage4::UpdateButtons);
    connect(m_pAdd, &QPushButton::clicked, this, &CFilterWizardPage4::AddPhrase);
    connect(m_pDelete, &QPushButton::clicked, this, &CFilterWizardPage4::DeleteSelected);
    // No signal has fired yet, so the first state is set by hand: with an empty field and an empty
    // list both buttons start disabled.
    UpdateButtons();
}

// Add needs some text, Delete a selected row. Both signals lead here, and the state is worked out
// afresh from the controls, so the order in which they arrive does not matter.
void CFilterWizardPage4::UpdateButtons() {
    m_pAdd->setEnabled(!m_pPhrase->text().isEmpty());
    m_pDelete->setEnabled(!m_pList->selectedItems().isEmpty());
}

void CFilterWizardPage4::AddPhrase() {
    QString phrase = m_pPhrase->text();
    if (phrase.isEmpty())
        return;
    // A phrase that cannot be stored is refused at its field and stays there for the user to
    // correct.
    if (!IsStorableWord(phrase)) {
        fieldcheck::Report(m_pPhrase, UnstorableWordPrompt());
        return;
    }
    // A listed word that begins with the phrase holds it already.
    for (int i = 0; i < m_pList->count(); ++i)
        if (StartsWithNoCase(FromQ(m_pList->item(i)->text()), FromQ(phrase)))
            return;
    int at = 0;
    // Finds the first row that sorts after the phrase, which keeps the list sorted without a sort:
    // between "ads" and "tmp", "img" goes in at row 1.
    while (at < m_pList->count() && !ListOrderBefore(phrase, m_pList->item(at)->text()))
        ++at;
    m_pList->insertItem(at, phrase);
    UpdateButtons();
}

void CFilterWizardPage4::DeleteSelected() {
    // selectedItems returns a list of its own, so the loop is not disturbed when a deleted item
    // takes itself out of the widget.
    for (QListWidgetItem* item : m_pList->selectedItems())
        delete item;
    UpdateButtons();
}

bool CFilterWizardPage4::validatePage() {
    // Rebuilt from the list each time, so that going Back and then Next again does not store the
    // phrases twice.
    m_words.clear();
    for (int i = 0; i < m_pList->count(); ++i)
        m_words.push_back(FromQ(m_pList->item(i)->text()));
    return true;
}

// Page 5.

CFilterWizardPage5::CFilterWizardPage5(QWidget* parent)
    : QWizardPage(parent),
      m_dtCreated(dates::LocalNow()),
      m_pDate(Named(new QDateEdit, 1133)),
      m_pDays(Named(new CSpinEdit, 1134)) {
    QVBoxLayout* layout =
        PageLayout(this, 122, tr("Last Modification"),
                   tr("Do you want to limit the download to only recently-changed objects?"));
    m_pChoices[0] =
        Named(new QRadioButton(tr("Download any file, regardless of last modification date"), this),
              1132);
    m_pChoices[1] =
        Named(new QRadioButton(tr("Download files which have changed since"), this), 1102);
    m_pChoices[2] =
        Named(new QRadioButton(tr("Download files which have changed in the last"), this), 1103);
    m_pDate->setCalendarPopup(true);
    // Set before the date, which would otherwise be held to the widget's default range; that one
    // begins in 1752.
    m_pDate->setDateRange(QDate(100, 1, 1), QDate(9999, 12, 31));
    // The date shown comes from the moment the page was made. GetDate uses the same m_dtCreated
    // when it turns the date back into a day number.
    m_pDate->setDate(DateOfDayNumber(m_dtCreated));
    m_pDays->SetWidthInDigits(4);
    m_pDays->setValue(m_nDays);
    auto* grid = new QGridLayout;
    grid->addWidget(m_pChoices[0], 0, 0, 1, 3);
    grid->addWidget(m_pChoices[1], 1, 0);
    grid->addWidget(m_pDate, 1, 1);
    grid->addWidget(m_pChoices[2], 2, 0);
    grid->addWidget(m_pDays, 2, 1);
    grid->addWidget(new QLabel(tr("days"), this), 2, 2);
    grid->setColumnStretch(3, 1);
    Put(layout, grid);
    // A change of choice emits toggled twice, once for the button going off and once for the one
    // going on. Only the second may set the choice, or the old one could be stored again.
    for (int i = 0; i < 3; ++i)
        connect(m_pChoices[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                SetChoice(i);
        });
    m_pChoices[m_nDateChoice]->setChecked(true);
    SetChoice(m_nDateChoice);
}

// Called from code and from the buttons' own signals. Checking a button here comes back through
// toggled, and the isChecked test ends that round, as the button is on by then. The member is set
// first, so both passes agree.
void CFilterWizardPage5::SetChoice(int choice) {
    m_nDateChoice = choice;
    if (!m_pChoices[choice]->isChecked())
        m_pChoices[choice]->setChecked(true);
    // The date belongs to choice 1 and the number of days to choice 2; with choice 0 both are
    // disabled.
    m_pDate->setEnabled(choice == 1);
    m_pDays->setEnabled(choice == 2);
}

double CFilterWizardPage5::GetDate() const {
    return DayNumberOf(m_pDate->date(), m_dtCreated);
}

bool CFilterWizardPage5::validatePage() {
    // Read into a copy, so that a refused entry leaves the earlier m_nDays in place. The bounds
    // passed are 1 and 365; a prompt that is not empty means refusal, and returning false keeps
    // the wizard on this page.
    int days = m_nDays;
    QString prompt = fieldcheck::ReadInt(m_pDays->text(), 1, 365, days);
    if (!prompt.isEmpty()) {
        fieldcheck::Report(m_pDays, prompt);
        return false;
    }
    m_nDays = days;
    return true;
}

// Page 6.

CFilterWizardPage6::CFilterWizardPage6(const std::string& checked, QWidget* parent)
    : QWizardPage(parent),
      m_pAll(Named(new QRadioButton(tr("Download all object types")), 1139)),
      m_pSelected(Named(new QRadioButton(tr("Download only object types selected below")), 1140)),
      m_pTypes(Named(new CTypeListBox, 1000)) {
    QVBoxLayout* layout = PageLayout(this, 210, tr("File Types"),
                                     tr("Specify which types of objects should be downloaded:"));
    Put(layout, m_pAll);
    Put(layout, m_pSelected);
    m_pTypes->setMinimumHeight(110);
    Put(layout, m_pTypes);
    m_pTypes->SetCheckedTypes(checked);
    m_pTypes->Load();
    // Only the first button is watched: picking "selected below" switches it off, and SetAllTypes
    // then receives false.
    connect(m_pAll, &QRadioButton::toggled, this, [this](bool on) { SetAllTypes(on); });
    SetAllTypes(m_bAllTypes);
}

// Works for a call from code as well as from the signal. Checking a button that is already on
// emits nothing, so the call back through toggled ends after one round.
void CFilterWizardPage6::SetAllTypes(bool all) {
    m_bAllTypes = all;
    (all ? m_pAll : m_pSelected)->setChecked(true);
    m_pTypes->setEnabled(!all);
}

bool CFilterWizardPage6::validatePage() {
    // Runs for either choice, so the list is stored even while "all" has it disabled.
    m_pTypes->Store();
    return true;
}

// Page 7.

CFilterWizardPage7::CFilterWizardPage7(QWidget* parent)
    : QWizardPage(parent),
      m_pRoot(Named(new QRadioButton(tr("Root page only (plus embedded objects)")), 1145)),
      m_pFirstLayer(
          Named(new QRadioButton(tr("Top level pages and first layer of sub-pages")), 1146)),
      m_pAll(Named(new QRadioButton(tr("As much of the website as possible")), 1147)) {
    QVBoxLayout* layout = PageLayout(this, 211, tr("Crawl Depth"),
                                     tr("How much of the website would you like to dwnload (how "
                                        "many levels of nested links should be processed)?"));
    Put(layout, m_pRoot);
    Put(layout, m_pFirstLayer);
    Put(layout, m_pAll);
    // The stored numbers do not follow the order of the buttons: root page is 1, first layer is 2
    // and the whole site is 0. Only the button going on writes, so the signal of the one going off
    // cannot overwrite the new choice.
    connect(m_pRoot, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_nDepthChoice = 1;
    });
    connect(m_pFirstLayer, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_nDepthChoice = 2;
    });
    connect(m_pAll, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_nDepthChoice = 0;
    });
    SetChoice(m_nDepthChoice);
}

// A value other than 1 or 2 selects the last button, "as much as possible".
void CFilterWizardPage7::SetChoice(int choice) {
    (choice == 1 ? m_pRoot : choice == 2 ? m_pFirstLayer : m_pAll)->setChecked(true);
    // Set here as well, because a button that was already checked sends no signal.
    m_nDepthChoice = choice;
}

// Page 8.

CFilterWizardPage8::CFilterWizardPage8(QWidget* parent)
    : QWizardPage(parent),
      m_pHtml(Named(new QCheckBox(tr("Maximum HTML file size")), 1141)),
      m_pBinary(Named(new QCheckBox(tr("Maximum Binary file size")), 1142)),
      m_pHtmlSize(Named(new QComboBox, 1144)),
      m_pBinarySize(Named(new QComboBox, 1145)) {
    QVBoxLayout* layout =
        PageLayout(this, 212, tr("HTML/Binary Limits"),
                   tr("Specify maximum sizes for HTML and binary files. Files exceeding these "
                      "sizes will be skipped."));
    auto* grid = new QGridLayout;
    // Both lists hold the same four sizes, so an index means the same in either: 0 is 5K and 3 is
    // 500K. They are filled before the signals are connected, because the first item added to an
    // empty combo box becomes the current one and would overwrite the stored index.
    for (QComboBox* sizes : {m_pHtmlSize, m_pBinarySize})
        sizes->addItems({"5K", "50K", "100K", "500K"});
    grid->addWidget(m_pHtml, 0, 0);
    grid->addWidget(m_pHtmlSize, 0, 1);
    grid->addWidget(m_pBinary, 1, 0);
    grid->addWidget(m_pBinarySize, 1, 1);
    grid->setColumnStretch(2, 1);
    Put(layout, grid);
    connect(m_pHtml, &QCheckBox::toggled, this, [this](bool on) {
        m_bHtmlLimit = on;
        UpdateEnabling();
    });
    connect(m_pBinary, &QCheckBox::toggled, this, [this](bool on) {
        m_bBinaryLimit = on;
        UpdateEnabling();
    });
    // The members keep the position in the list, not a number of bytes, so a change to the order
    // of the sizes changes what a kept index means.
    connect(m_pHtmlSize, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_nHtmlSize = index; });
    connect(m_pBinarySize, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_nBinarySize = index; });
    UpdateEnabling();
}

// The controls signal only when their value really changes, so the members are also written
// directly. Signals that do fire store these same values, and the outcome does not depend on the
// order.
void CFilterWizardPage8::SetLimits(bool html, int htmlSize, bool binary, int binarySize) {
    m_pHtmlSize->setCurrentIndex(htmlSize);
    m_pBinarySize->setCurrentIndex(binarySize);
    m_pHtml->setChecked(html);
    m_pBinary->setChecked(binary);
    m_bHtmlLimit = html;
    m_bBinaryLimit = binary;
    m_nHtmlSize = htmlSize;
    m_nBinarySize = binarySize;
    UpdateEnabling();
}

// A size can be chosen only while its box is ticked. Unticking leaves the index alone, so the size
// is still there when the box is ticked again.
void CFilterWizardPage8::UpdateEnabling() {
    m_pHtmlSize->setEnabled(m_pHtml->isChecked());
    m_pBinarySize->setEnabled(m_pBinary->isChecked());
}

// Page 9.

CFilterWizardPage9::CFilterWizardPage9(QWidget* parent) : QWizardPage(parent) {
    // Without the closing stretch and label the layout holds two items, and Put would insert at 0,
    // above the question. This page therefore adds its hint directly.
    QVBoxLayout* layout =
        PageLayout(this, 213, tr("Finished!"), tr("Your filter configuration is complete!"), false);
    auto* hint = new QLabel(
        tr("You can save this filter for future use by selecing 'Save' from the 'Filter' menu."),
        this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addStretch(1);
    // Makes the wizard offer Finish on this page whatever nextId returns.
    setFinalPage(true);
}
