/*
 * Builds the page of save settings and moves their values between the public members and the
 * widgets. UpdateData(false) fills the widgets from the members; UpdateData(true) reads them back
 * and stops at a text field that ReadText refuses. The type list stands apart: it is loaded once,
 * and StoreTypes reads it back. Controls are registered through Add under numeric ids, and
 * UpdateEnabling switches them by those ids, so the numbers in the constructor and in
 * UpdateEnabling must match.
 */
#include "ui/CSavePage.h"

#include <algorithm>

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/CTypeListBox.h"
#include "ui/Choosers.h"
#include "ui/UiUtil.h"

CSavePage::CSavePage(QWidget* parent)
    : COptionsPage(105, parent),
      m_pSaveLocally(
          Add(new QCheckBox(tr("&Save copies of downloaded files locally"), this), 1033)),
      m_pLocation(Add(new QLineEdit(this), 1044)),
      m_pFullPaths(Add(new QCheckBox(tr("Generate full paths"), this), 1031)),
      m_pResume(Add(new QCheckBox(tr("&Resume local files which were partially downloaded"), this),
                    1047)),
      m_pSaveAllTypes(Add(new QCheckBox(tr("Save &All Types"), this), 1056)),
      m_pAdjustLinks(
          Add(new QCheckBox(tr("Adjust HTML links to allow local &browsing"), this), 1065)),
      m_pRemoveTags(Add(new QCheckBox(tr("Remove &HTML tags"), this), 1067)),
      m_pCacheWrite(Add(new QCheckBox(tr("Save pages to Internet &Explorer cache"), this), 1087)),
      m_pTypes(Add(new CTypeListBox(this), 1000)) {
    auto* browse = Add(new QPushButton(tr("&..."), this), 1045);
    // A push button in a dialog is auto-default, so Enter in a text field could otherwise press it
    // and open the folder chooser.
    browse->setAutoDefault(false);
    // The width is the larger of two: the dots plus 24, or the button's height plus 8. With dots
    // 12 wide and a height of 26 that is max(36, 34) = 36.
    browse->setFixedWidth(std::max(browse->fontMetrics().horizontalAdvance("...") + 24,
                                   browse->sizeHint().height() + 8));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pSaveLocally);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(20, 0, 0, 0);
    auto* locationLabel = new QLabel(tr("&Location:"), this);
    locationLabel->setBuddy(m_pLocation);
    Label(1044, locationLabel);
    grid->addWidget(locationLabel, 0, 0);
    grid->addWidget(m_pLocation, 0, 1);
    grid->addWidget(browse, 0, 2);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto* options = new QGridLayout;
    options->setContentsMargins(20, 4, 0, 0);
    options->addWidget(m_pFullPaths, 0, 0);
    options->addWidget(m_pResume, 1, 0);
    options->addWidget(m_pAdjustLinks, 2, 0);
    options->addWidget(m_pRemoveTags, 3, 0);
    options->addWidget(m_pCacheWrite, 4, 0);
    layout->addLayout(options);

    auto* types = new QGridLayout;
    types->setContentsMargins(20, 4, 0, 0);
    auto* typesLabel = new QLabel(tr("File &Types to save:"), this);
    typesLabel->setBuddy(m_pTypes);
    Label(1000, typesLabel);
    types->addWidget(m_pSaveAllTypes, 0, 0);
    types->addWidget(typesLabel, 1, 0);
    // About seven rows: the page is no taller than the others need.
    m_pTypes->setMinimumHeight(120);
    m_pTypes->setMaximumHeight(150);
    types->addWidget(m_pTypes, 2, 0);
    layout->addLayout(types, 1);

    // The archive of every run's exchanges: independent of saving copies.
    auto* archive = new QGridLayout;
    archive->setContentsMargins(0, 6, 0, 0);
    // Created without Add and so without an id: UpdateEnabling does not reach this field, which
    // stays usable while local saving is off.
    m_pWarcFile = new QLineEdit(this);
    m_pWarcFile->setObjectName("WarcFile");
    m_pWarcFile->setPlaceholderText(tr("none"));
    m_pWarcFile->setToolTip(
        tr("A name such as \"site-archive\" keeps every request and answer of each run in "
           "site-archive.warc.gz, with its index site-archive.cdxj. A name without a folder "
           "lies in the save location."));
    auto* warcLabel = new QLabel(tr("&WARC archive of each run:"), this);
    warcLabel->setBuddy(m_pWarcFile);
    archive->addWidget(warcLabel, 0, 0);
    archive->addWidget(m_pWarcFile, 0, 1);
    archive->setColumnStretch(1, 1);
    layout->addLayout(archive);

    // setChecked does not emit clicked, so filling the page does not run UpdateEnabling through
    // these; OnInitPage calls it for the first state. The boxes for full paths and the cache are
    // left out because no other control depends on them.
    for (QCheckBox* box :
         {m_pSaveLocally, m_pSaveAllTypes, m_pAdjustLinks, m_pRemoveTags, m_pResume})
        connect(box, &QCheckBox::clicked, this, &CSavePage::UpdateEnabling);
    connect(browse, &QPushButton::clicked, this, &CSavePage::ChooseLocation);
}

bool CSavePage::UpdateData(bool save) {
    if (!save) {
        m_pSaveLocally->setChecked(m_bSaveLocally);
        WriteText(m_pLocation, kLocationMax, m_strLocation);
        m_pFullPaths->setChecked(m_bFullPaths);
        m_pResume->setChecked(m_bResume);
        m_pSaveAllTypes->setChecked(m_bSaveAllTypes);
        m_pAdjustLinks->setChecked(m_bAdjustLinks);
        m_pRemoveTags->setChecked(m_bRemoveTags);
        m_pCacheWrite->setChecked(m_bCacheWrite);
        WriteText(m_pWarcFile, kLocationMax, m_strWarcFile);
        // Later calls skip the list, so check marks that are not stored yet survive when the page
        // is filled again.
        if (!m_bTypesLoaded) {
            m_pTypes->SetCheckedTypes(m_strFileTypes);
            m_pTypes->Load();
            m_bTypesLoaded = true;
        }
        return true;
    }
    m_bSaveLocally = m_pSaveLocally->isChecked();
    // The members are read in order, so after a false return the ones above hold new values and
    // the ones below still hold the old.
    if (!ReadText(m_pLocation, kLocationMax, m_strLocation))
        return false;
    m_bFullPaths = m_pFullPaths->isChecked();
    m_bResume = m_pResume->isChecked();
    m_bSaveAllTypes = m_pSaveAllTypes->isChecked();
    m_bAdjustLinks = m_pAdjustLinks->isChecked();
    m_bRemoveTags = m_pRemoveTags->isChecked();
    m_bCacheWrite = m_pCacheWrite->isChecked();
    if (!ReadText(m_pWarcFile, kLocationMax, m_strWarcFile))
        return false;
    return true;
}

// UpdateData leaves m_strFileTypes alone when it reads the page, so the earlier types stay in
// force until this runs.
void CSavePage::StoreTypes() {
    m_pTypes->Store();
    m_strFileTypes = m_pTypes->GetCheckedTypes();
}

void CSavePage::OnInitPage() {
    UpdateEnabling();
}

void CSavePage::UpdateEnabling() {
    bool on = m_pSaveLocally->isChecked();
    // All ids get the same state first, then the two dependent ones are narrowed below. With
    // saving on, tags removed and "all types" off, 1065 ends disabled and 1000 enabled.
    for (int id : {1044, 1045, 1031, 1047, 1056, 1065, 1067, 1087, 1000})
        EnableControl(id, on);
    // Going on with saving off could switch 1065 or 1000 back on.
    if (!on)
        return;
    EnableControl(1065, !m_pRemoveTags->isChecked());
    EnableControl(1000, !m_pSaveAllTypes->isChecked());
}

void CSavePage::ChooseLocation() {
    // The chooser starts from the text in the field, which may be newer than m_strLocation. An
    // empty answer changes neither of them.
    QString folder = choosers::ChooseFolder(
        this, tr("Select a directory in which local sites should be saved"), m_pLocation->text());
    if (folder.isEmpty())
        return;
    m_strLocation = FromQ(folder);
    WriteText(m_pLocation, kLocationMax, m_strLocation);
}
