/*
 * Provides one settings dialog for each kind of filter, on a common frame. A dialog's constructor
 * copies the filter's values into controls and calls Finish to lay them out; OK goes through
 * CFilterDlg::accept to the dialog's Store, which checks the fields and writes them back to the
 * filter. A Store that returns false keeps the dialog open. CreateFilterDialog picks the dialog by
 * the filter's type number, and CFilterConfigurator runs it and reports whether the settings were
 * confirmed.
 */
#include "ui/FilterDialogs.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/LocalDate.h"
#include "ui/CSpinEdit.h"
#include "ui/CTypeListBox.h"
#include "ui/CUrlDropList.h"
#include "ui/FieldCheck.h"
#include "ui/UiUtil.h"

namespace {

// Doubles, so that dividing a byte count by them keeps the fraction.
constexpr double kKb = 1024.0;
constexpr double kMb = 1048576.0;

// Gives the widget the object name "ctl" plus its number and returns the same pointer with its own
// type, so it can wrap a new expression in an initializer list.
template <typename T>
T* Named(T* widget, int id) {
    widget->setObjectName(QString("ctl%1").arg(id));
    return widget;
}

// Day numbers count from here, with the time of day as the fraction: 2.5 is noon on 1 January
// 1900.
const QDate& DayZero() {
    static const QDate zero(1899, 12, 30);
    return zero;
}

// Enter in a word field adds the word instead of closing the dialog.
class CEnterAdds : public QObject {
public:
    // The edit is the parent, so the filter object is deleted along with it and the caller need
    // not keep the pointer.
    CEnterAdds(QLineEdit* edit, std::function<void()> add) : QObject(edit), m_add(std::move(add)) {
        edit->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries KeypadModifier, so that one is masked out; Enter with Shift,
        // Ctrl or Alt passes on unchanged.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        m_add();
        // Reports the key as handled, which keeps it from reaching the dialog's default button.
        return true;
    }

private:
    std::function<void()> m_add;
};

}  // namespace

// Typed words and dropped addresses both pass this test, so the two ways in follow one rule. An
// empty word passes; the callers deal with it.
bool IsStorableWord(const QString& word) {
    return !word.contains(',') && !word.contains('{') && !word.contains('}');
}

QString UnstorableWordPrompt() {
    return QObject::tr("A word cannot contain a comma or a brace.");
}

QDate DateOfDayNumber(double date) {
    // A value that is no valid date starts the picker at today.
    if (!dates::IsValidDate(date))
        return QDate::currentDate();
    // Cuts towards zero because the fraction is a time of day on either side of day zero: -1.25 is
    // 6:00 on day -1, and rounding down would give day -2.
    return DayZero().addDays(static_cast<qint64>(std::trunc(date)));
}

// Takes the day from the first argument and only the time from the second: 1 January 1900 with
// 40000.75 gives 2.75, and 29 December 1899 with the same time gives -1.75.
double DayNumberOf(const QDate& day, double timeOf) {
    double fraction = std::fabs(timeOf - std::trunc(timeOf));
    // An infinite timeOf leaves NaN here; midnight is used instead.
    if (!std::isfinite(fraction))
        fraction = 0;
    auto days = static_cast<double>(DayZero().daysTo(day));
    // Before day zero the whole days count backwards and the time of day forwards.
    return days >= 0 ? days + fraction : days - fraction;
}

// The common frame.

CFilterDlg::CFilterDlg(int templateId, const QString& title, QWidget* parent)
    : QDialog(parent),
      m_pButtons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    // The template number serves both as part of the object name and as the help id.
    setObjectName(QString("FilterDialog%1").arg(templateId));
    setWindowTitle(title);
    setProperty("sitegarnerHelpId", templateId);
    // accept is virtual, so the connection reaches CFilterDlg::accept, and through it Store,
    // although QDialog's slot is named.
    connect(m_pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CFilterDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Tab order otherwise follows creation, and the button box is created before any of a derived
    // dialog's controls.
    OrderTabsByLayout(this);
}

// Called once from each derived constructor. The title must be set by then, because its width is
// measured here. The content layout is taken over and the buttons go below it.
void CFilterDlg::Finish(QLayout* content) {
    auto* layout = new QVBoxLayout(this);
    // Wide enough for the window manager to show the whole title (set in bold, beside the
    // icon and the title bar's buttons).
    QFont bold = font();
    bold.setBold(true);
    int titleWidth = QFontMetrics(bold).horizontalAdvance(windowTitle()) + 120;
    // A spacer of no height: it only forces the minimum width.
    layout->addSpacerItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
    // A row of controls keeps together at its left when the title widens the dialog.
    if (auto* row = qobject_cast<QHBoxLayout*>(content))
        row->addStretch(1);
    layout->addLayout(content);
    layout->addSpacing(6);
    layout->addWidget(m_pButtons);
    // The dialog takes the size its layout asks for and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QPushButton* CFilterDlg::OkButton() const {
    return m_pButtons->button(QDialogButtonBox::Ok);
}

CSpinEdit* CFilterDlg::NumberField(int id, int digits) {
    auto* field = Named(new CSpinEdit(this), id);
    field->SetWidthInDigits(digits);
    return field;
}

// On a refusal the prompt has already been shown and value is unchanged, so a Store can simply
// return false.
bool CFilterDlg::ReadInt(CSpinEdit* field, int low, int high, int& value) {
    QString prompt = fieldcheck::ReadInt(field->text(), low, high, value);
    if (prompt.isEmpty())
        return true;
    fieldcheck::Report(field, prompt);
    return false;
}

// The dialog closes only when Store succeeds. Store writes into the live filter, so every check in
// it has to come before the first assignment.
void CFilterDlg::accept() {
    if (Store())
        QDialog::accept();
}

// Type 1.

CObjectSizeDlg::CObjectSizeDlg(CObjectSizeFilter& filter, QWidget* parent)
    : CFilterDlg(178, tr("Object Size Filter Configuration"), parent),
      m_filter(filter),
      m_pSense(Named(new QComboBox(this), 1101)),
      m_pNumber(NumberField(1106, 7)),
      m_pUnit(Named(new QComboBox(this), 1102)) {
    // The item order matters: index 1 means smaller here, and the unit indexes 0, 1 and 2 are what
    // ShownLimit and StoredLimit work with.
    m_pSense->addItems({tr("bigger"), tr("smaller")});
    m_pUnit->addItems({tr("bytes"), tr("Kb"), tr("Mb")});
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(tr("Download files:"), this);
    label->setBuddy(m_pSense);
    row->addWidget(label);
    row->addWidget(m_pSense);
    row->addWidget(new QLabel(tr("than"), this));
    row->addWidget(m_pNumber);
    row->addWidget(m_pUnit);
    Finish(row);

    m_pSense->setCurrentIndex(filter.m_bSmaller ? 1 : 0);
    double number = 0;
    int unit = 0;
    ShownLimit(filter.m_nLimit, number, unit);
    m_pNumber->setText(fieldcheck::NumberText(number));
    m_pUnit->setCurrentIndex(unit);
}

// Picks the largest unit that the limit exceeds. The comparisons are strict: 1536 shows as 1.5 Kb,
// but exactly 1024 stays 1024 bytes and exactly 1048576 shows as 1024 Kb.
void CObjectSizeDlg::ShownLimit(std::uint32_t bytes, double& number, int& unit) {
    if (bytes > kMb) {
        number = bytes / kMb;
        unit = 2;
    } else if (bytes > kKb) {
        number = bytes / kKb;
        unit = 1;
    } else {
        number = bytes;
        unit = 0;
    }
}

std::uint32_t CObjectSizeDlg::StoredLimit(double number, int unit) {
    double factor = unit == 2 ? kMb : unit == 1 ? kKb : 1.0;
    // Fractions of a byte are dropped: 0.3 Kb is 307.2 and becomes 307.
    double bytes = std::floor(number * factor);
    // The filter keeps 32 bits: a larger limit is the largest it can hold.
    constexpr double kMax = std::numeric_limits<std::uint32_t>::max();
    // The clamp has to come before the cast, since converting a double outside the target's range
    // is undefined. 99999 Mb, about 105 billion bytes, ends as 4294967295.
    return static_cast<std::uint32_t>(std::clamp(bytes, 0.0, kMax));
}

bool CObjectSizeDlg::Store() {
    double number = 0;
    // The range applies to the number as typed, whatever the unit. The largest limit a filter can
    // hold shows as about 4096 Mb, so a stored limit fits it when the dialog is opened again.
    QString prompt = fieldcheck::ReadNumber(m_pNumber->text(), 0, 99999, number);
    if (!prompt.isEmpty()) {
        fieldcheck::Report(m_pNumber, prompt);
        return false;
    }
    m_filter.m_bSmaller = m_pSense->currentIndex() == 1;
    m_filter.m_nLimit = StoredLimit(number, m_pUnit->currentIndex());
    return true;
}

// Type 2.

CLastChangeDlg::CLastChangeDlg(CLastChangeFilter& filter, QWidget* parent)
    : CFilterDlg(205, tr("Last Change Filter Configuration"), parent),
      m_filter(filter),
      m_pDate(Named(new QDateEdit(this), 1102)) {
    m_pDate->setCalendarPopup(true);
    // Set before the date: the widget's default range starts in 1752, and an earlier date would
    // not survive setDate.
    m_pDate->setDateRange(QDate(100, 1, 1), QDate(9999, 12, 31));
    m_pDate->setDate(DateOfDayNumber(filter.GetDate()));
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(tr("Download files which have changed since"), this);
    label->setBuddy(m_pDate);
    row->addWidget(label);
    row->addWidget(m_pDate);
    Finish(row);
}

bool CLastChangeDlg::Store() {
    // The picked day, at the time of day the filter had.
    m_filter.SetDate(DayNumberOf(m_pDate->date(), m_filter.GetDate()));
    // No check is needed, as the date edit keeps its value within the range set above.
    return true;
}

// Type 3.

CObjectTypeDlg::CObjectTypeDlg(CObjectTypeFilter& filter, QWidget* parent)
    : CFilterDlg(180, tr("Object Type Filter Configuration"), parent),
      m_filter(filter),
      m_pBinary(Named(new QRadioButton(tr("Binary"), this), 1108)),
      m_pHtml(Named(new QRadioButton(tr("HTML"), this), 1109)) {
    // The radio buttons share the dialog as parent, which makes them exclusive; checking one of
    // them at the end is enough to leave the pair in a definite state.
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Only download"), this));
    row->addWidget(m_pBinary);
    row->addWidget(m_pHtml);
    row->addWidget(new QLabel(tr("objects."), this));
    Finish(row);
    (filter.m_bHtmlOnly ? m_pHtml : m_pBinary)->setChecked(true);
}

bool CObjectTypeDlg::Store() {
    // Written on OK only, so that Cancel leaves the filter as it was.
    m_filter.m_bHtmlOnly = m_pHtml->isChecked();
    return true;
}

// Type 4.

CMimeTypeDlg::CMimeTypeDlg(CMimeTypeFilter& filter, QWidget* parent)
    : CFilterDlg(177, tr("Mime Type Filter Configuration"), parent),
      m_filter(filter),
      m_pTypes(Named(new CTypeListBox(this), 1000)) {
    auto* column = new QVBoxLayout;
    auto* label = new QLabel(tr("Select object types to &download:"), this);
    label->setBuddy(m_pTypes);
    column->addWidget(label);
    m_pTypes->setMinimumSize(260, 180);
    column->addWidget(m_pTypes);
    Finish(column);
    // The filter's types go into the list box before it is loaded. Store runs the opposite way,
    // calling the box's own Store before reading the types back.
    m_pTypes->SetCheckedTypes(filter.m_strTypes);
    m_pTypes->Load();
}

bool CMimeTypeDlg::Store() {
    m_pTypes->Store();
    m_filter.m_strTypes = m_pTypes->GetCheckedTypes();
    return true;
}

// OK with no type ticked does not count as confirmed, although Store has already written the empty
// selection to the filter.
bool CMimeTypeDlg::Confirmed() const {
    return CFilterDlg::Confirmed() && !m_filter.m_strTypes.empty();
}

// Types 5 and 8.

CUrlFilterDlg::CUrlFilterDlg(CUrlFilter& filter, QWidget* parent)
    : CFilterDlg(filter.GetType() == 8 ? 183 : 179,
                 filter.GetType() == 8 ? tr("File Extension Filter Configuration")
                                       : tr("URL Filter Configuration"),
                 parent),
      m_filter(filter),
      m_bExtensions(filter.GetType() == 8),
      m_pWord(Named(new QLineEdit(this), 1093)),
      m_pList(Named(new CUrlDropList(this), 1092)),
      m_pExclude(Named(new QCheckBox(m_bExtensions ? tr("Exclude files with these extensions")
                                                   : tr("Exclude URLs containing these words"),
                                     this),
                       1111)) {
    auto* add = Named(new QPushButton(tr("&Add"), this), 1095);
    auto* remove = Named(new QPushButton(tr("&Remove"), this), 1094);
    // Push buttons in a dialog are auto-default, so Enter could press Add or Remove instead of OK
    // when one has the focus.
    add->setAutoDefault(false);
    remove->setAutoDefault(false);
    auto* grid = new QGridLayout;
    grid->addWidget(m_pWord, 0, 0);
    grid->addWidget(add, 0, 1);
    m_pList->setMinimumSize(240, 140);
    grid->addWidget(m_pList, 1, 0);
    auto* side = new QVBoxLayout;
    side->addWidget(remove);
    side->addStretch(1);
    grid->addLayout(side, 1, 1);
    grid->addWidget(m_pExclude, 2, 0, 1, 2);
    Finish(grid);

    // AddWord sorts the words and skips those that differ only in case, so confirming an untouched
    // dialog can still store them in another order or fewer of them.
    for (const std::string& word : filter.m_words)
        m_pList->AddWord(ToQ(word));
    m_pExclude->setChecked(filter.m_bExclude);

    connect(add, &QPushButton::clicked, this, &CUrlFilterDlg::AddTypedWord);
    connect(remove, &QPushButton::clicked, this, &CUrlFilterDlg::RemoveSelectedWord);
    // Copies the selected word into the field, ready to be edited. The text is empty when no item
    // is current, and the field then keeps what it holds.
    connect(m_pList, &QListWidget::currentTextChanged, this, [this](const QString& word) {
        if (!word.isEmpty())
            m_pWord->setText(word);
    });
    // A drop bypasses AddTypedWord, so the list's signal is what enables OK after it.
    connect(m_pList, &CUrlDropList::WordDropped, this, &CUrlFilterDlg::UpdateOk);
    new CEnterAdds(m_pWord, [this] { AddTypedWord(); });
    UpdateOk();
}

// Runs for the Add button and for Enter in the field. A word already listed is silently not added
// again; in the URL dialog the text stays in the field either way.
void CUrlFilterDlg::AddTypedWord() {
    QString word = m_pWord->text();
    if (!IsStorableWord(word)) {
        fieldcheck::Report(m_pWord, UnstorableWordPrompt());
        return;
    }
    if (!word.isEmpty()) {
        if (m_bExtensions) {
            // Extensions are kept in one form, with a leading dot and in lower case: "HTML" and
            // ".Html" both become ".html".
            if (!word.startsWith('.'))
                word.prepend('.');
            word = word.toLower();
        }
        m_pList->AddWord(word);
        // Extensions come one after another: the field is ready for the next.
        if (m_bExtensions)
            m_pWord->clear();
    }
    UpdateOk();
}

void CUrlFilterDlg::RemoveSelectedWord() {
    // takeItem removes the item from the widget and hands over its ownership, hence the delete.
    // With nothing selected there is nothing to remove.
    if (QListWidgetItem* selected = m_pList->currentItem())
        delete m_pList->takeItem(m_pList->row(selected));
    UpdateOk();
}

// A filter needs at least one word. The constructor and each path that adds or removes words end
// here, and a new one must do so too.
void CUrlFilterDlg::UpdateOk() {
    OkButton()->setEnabled(m_pList->count() > 0);
}

bool CUrlFilterDlg::Store() {
    // Repeats the rule of UpdateOk for an accept that does not come from the button, and returns
    // before the filter's words are cleared.
    if (m_pList->count() == 0)
        return false;
    m_filter.m_words.clear();
    for (const QString& word : m_pList->Words())
        m_filter.m_words.push_back(FromQ(word));
    m_filter.m_bExclude = m_pExclude->isChecked();
    return true;
}

// Types 6 and 9.

CDepthDlg::CDepthDlg(CDepthFilter& filter, QWidget* parent)
    : CFilterDlg(filter.GetType() == 9 ? 181 : 176,
                 filter.GetType() == 9 ? tr("Server Depth Filter Configuration")
                                       : tr("Depth Filter Configuration"),
                 parent),
      m_filter(filter),
      m_pSense(Named(new QComboBox(this), 1112)),
      m_pLimit(NumberField(1103, 4)) {
    // Type 9 counts servers and type 6 counts pages; the dialog differs only in its wording and
    // template number, and Store is the same for both.
    bool servers = filter.GetType() == 9;
    m_pSense->addItems({tr("at least"), tr("no more than")});
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(servers ? tr("Download objects") : tr("Download files"), this);
    label->setBuddy(m_pSense);
    row->addWidget(label);
    row->addWidget(m_pSense);
    row->addWidget(m_pLimit);
    row->addWidget(new QLabel(
        servers ? tr("servers 'away' from root.") : tr("pages 'away' from root."), this));
    Finish(row);
    m_pSense->setCurrentIndex(filter.m_bNoMoreThan ? 1 : 0);
    m_pLimit->setValue(filter.m_nLimit);
}

bool CDepthDlg::Store() {
    int limit = 0;
    // Read into a local first, so a value outside 0 to 200 leaves both the limit and the sense of
    // the filter untouched.
    if (!ReadInt(m_pLimit, 0, 200, limit))
        return false;
    m_filter.m_nLimit = limit;
    m_filter.m_bNoMoreThan = m_pSense->currentIndex() == 1;
    return true;
}

// Type 7.

CDownloadTimeDlg::CDownloadTimeDlg(CDownloadTimeFilter& filter, QWidget* parent)
    : CFilterDlg(182, tr("Download Time Filter Configuration"), parent),
      m_filter(filter),
      m_pSeconds(NumberField(1103, 4)) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(tr("Download files whose download time is less than"), this);
    label->setBuddy(m_pSeconds);
    row->addWidget(label);
    row->addWidget(m_pSeconds);
    row->addWidget(new QLabel(tr("seconds"), this));
    Finish(row);
    m_pSeconds->setValue(filter.m_nSeconds);
}

bool CDownloadTimeDlg::Store() {
    int seconds = 0;
    // 0 and 200 are themselves accepted.
    if (!ReadInt(m_pSeconds, 0, 200, seconds))
        return false;
    m_filter.m_nSeconds = seconds;
    return true;
}

// Type 10.

CAgeDlg::CAgeDlg(CAgeFilter& filter, QWidget* parent)
    : CFilterDlg(204, tr("Age Filter Configuration"), parent),
      m_filter(filter),
      m_pDays(NumberField(1009, 4)) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(tr("Download files which have changed in the last"), this);
    label->setBuddy(m_pDays);
    row->addWidget(label);
    row->addWidget(m_pDays);
    row->addWidget(new QLabel(tr("days"), this));
    Finish(row);
    m_pDays->setValue(filter.GetDays());
}

bool CAgeDlg::Store() {
    int days = 0;
    // Both ends are allowed, from 0 to 365 days.
    if (!ReadInt(m_pDays, 0, 365, days))
        return false;
    m_filter.SetDays(days);
    return true;
}

// The casts are unchecked: a filter that reports a type number must really be of the class named
// here. The dialog works on the filter passed in, which therefore has to outlive it. Types 5 and 8
// share one class, as do 6 and 9, and their dialogs ask for the type again to choose their texts.
std::unique_ptr<CFilterDlg> CreateFilterDialog(CFilter& filter, QWidget* parent) {
    switch (filter.GetType()) {
        case 1:
            return std::make_unique<CObjectSizeDlg>(static_cast<CObjectSizeFilter&>(filter),
                                                    parent);
        case 2:
            return std::make_unique<CLastChangeDlg>(static_cast<CLastChangeFilter&>(filter),
                                                    parent);
        case 3:
            return std::make_unique<CObjectTypeDlg>(static_cast<CObjectTypeFilter&>(filter),
                                                    parent);
        case 4:
            return std::make_unique<CMimeTypeDlg>(static_cast<CMimeTypeFilter&>(filter), parent);
        case 5:
        case 8:
            return std::make_unique<CUrlFilterDlg>(static_cast<CUrlFilter&>(filter), parent);
        case 6:
        case 9:
            return std::make_unique<CDepthDlg>(static_cast<CDepthFilter&>(filter), parent);
        case 7:
            return std::make_unique<CDownloadTimeDlg>(static_cast<CDownloadTimeFilter&>(filter),
                                                      parent);
        case 10:
            return std::make_unique<CAgeDlg>(static_cast<CAgeFilter&>(filter), parent);
        default:
            // A type without a dialog; Configure takes this as nothing to ask.
            return nullptr;
    }
}

bool CFilterConfigurator::Configure(CFilter& filter) {
    std::unique_ptr<CFilterDlg> dialog = CreateFilterDialog(filter, m_pParent);
    // With no dialog there are no settings to refuse, so the filter counts as configured.
    if (!dialog)
        return true;
    dialog->exec();
    // Confirmed is asked instead of using the result of exec, because a dialog can add its own
    // condition, as CMimeTypeDlg does. The unique_ptr then deletes the dialog, which also detaches
    // it from its parent.
    return dialog->Confirmed();
}
