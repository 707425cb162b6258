/*
 * Turns the answers held by the wizard's pages into a filter tree below the root it was given,
 * then stores that tree as text under the name from the first page. BuildTree reads the pages'
 * public fields when Finish reaches accept. The build may be handed to a replacer, which has to
 * run it before returning, because the root is turned into text straight afterwards.
 */
#include "ui/CFilterWizardSheet.h"

#include "engine/filters/CFilter.h"
#include "engine/filters/SavedFilters.h"
#include "platform/SettingsStore.h"
#include "ui/CFilterWizardPages.h"
#include "ui/CTypeListBox.h"

CFilterWizardSheet::CFilterWizardSheet(CFilter& root, const std::string& saveFileTypes,
                                       QWidget* parent)
    : QWizard(parent),
      m_root(root),
      m_pPage1(new CFilterWizardPage1),
      m_pPage2(new CFilterWizardPage2),
      m_pPage3(new CFilterWizardPage3),
      m_pPage4(new CFilterWizardPage4),
      m_pPage5(new CFilterWizardPage5),
      m_pPage6(new CFilterWizardPage6(saveFileTypes)),
      m_pPage7(new CFilterWizardPage7),
      m_pPage8(new CFilterWizardPage8),
      m_pPage9(new CFilterWizardPage9) {
    setObjectName("FilterWizard");
    setWindowTitle(tr("Wizard"));
    setProperty("sitegarnerHelpId", 32829);
    setOption(QWizard::NoBackButtonOnStartPage, false);
    // The pages are made without a parent; setPage hands them to the wizard, which then owns them.
    // Ascending page numbers give the default order, so renumbering the enum reorders the wizard.
    setPage(kWizardName, m_pPage1);
    setPage(kWizardDirectories, m_pPage2);
    setPage(kWizardServers, m_pPage3);
    setPage(kWizardWords, m_pPage4);
    setPage(kWizardDate, m_pPage5);
    setPage(kWizardTypes, m_pPage6);
    setPage(kWizardDepth, m_pPage7);
    setPage(kWizardSizes, m_pPage8);
    setPage(kWizardFinished, m_pPage9);
    setStartId(kWizardName);
}

// Indexes outside 0 to 3 are clamped: -1 gives 5120 bytes and 7 gives 512000.
std::uint32_t CFilterWizardSheet::SizeLimit(int index) {
    static const std::uint32_t kLimits[] = {5 * 1024, 50 * 1024, 100 * 1024, 500 * 1024};
    return kLimits[index < 0 ? 0 : index > 3 ? 3 : index];
}

void CFilterWizardSheet::BuildTree() {
    // Each filter goes below the one before it, so that every condition must hold.
    m_root.DeleteAllChildren();
    CFilter* current = &m_root;
    // The capture is by reference, so each call hangs its filter below the previous one: calls
    // with 9 and then 5 give root, 9, 5.
    auto chain = [&current](int type) {
        CFilter* added = current->AddFilter(type);
        current->SetExpanded(true);
        current = added;
        return added;
    };
    bool subDirsOnly = m_pPage2->m_bSubDirsOnly;
    // The servers answer starts as true even if its page was passed over, so the sub-directories
    // answer is tested too and wins.
    if (m_pPage3->m_bRootServerOnly && !subDirsOnly) {
        // The type number and the cast belong together: static_cast checks nothing at run time, so
        // change both or neither.
        auto* servers = static_cast<CServerDepthFilter*>(chain(9));
        servers->m_nLimit = 0;
        servers->m_bNoMoreThan = true;
    }
    if (subDirsOnly) {
        auto* root = static_cast<CUrlFilter*>(chain(5));
        root->m_words = {"%root%"};
        root->m_bExclude = false;
    }
    if (!m_pPage4->m_words.empty()) {
        auto* words = static_cast<CUrlFilter*>(chain(5));
        words->m_words = m_pPage4->m_words;
        words->m_bExclude = true;
    }
    if (m_pPage5->m_nDateChoice == 1) {
        auto* since = static_cast<CLastChangeFilter*>(chain(2));
        since->m_bBefore = false;
        since->SetDate(m_pPage5->GetDate());
    } else if (m_pPage5->m_nDateChoice == 2) {
        static_cast<CAgeFilter*>(chain(10))->SetDays(m_pPage5->m_nDays);
    }
    if (!m_pPage6->m_bAllTypes)
        static_cast<CMimeTypeFilter*>(chain(4))->m_strTypes =
            m_pPage6->TypeList()->GetCheckedTypes();
    int depth = m_pPage7->m_nDepthChoice;
    if (depth == 1 || depth == 2) {
        auto* levels = static_cast<CDepthFilter*>(chain(6));
        levels->m_nLimit = depth == 1 ? 2 : 3;
        levels->m_bNoMoreThan = true;
    }
    // The two size limits are alternatives below the chain: an object passes either branch.
    auto branch = [current](bool html, int sizeIndex) {
        // The pointer was copied after the last chain step, so both calls add siblings under the
        // same filter; making this lambda earlier would attach them too high.
        auto* kind = static_cast<CObjectTypeFilter*>(current->AddFilter(3));
        current->SetExpanded(true);
        kind->m_bHtmlOnly = html;
        auto* size = static_cast<CObjectSizeFilter*>(kind->AddFilter(1));
        kind->SetExpanded(true);
        size->m_bSmaller = true;
        size->m_nLimit = SizeLimit(sizeIndex);
    };
    if (m_pPage8->m_bHtmlLimit)
        branch(true, m_pPage8->m_nHtmlSize);
    if (m_pPage8->m_bBinaryLimit)
        branch(false, m_pPage8->m_nBinarySize);
}

void CFilterWizardSheet::accept() {
    if (m_replace)
        m_replace([this] { BuildTree(); });
    else
        BuildTree();
    store::SetString(kSavedFiltersSection, m_pPage1->GetName(), m_root.ToTreeText());
    QWizard::accept();
}
