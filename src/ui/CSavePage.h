#pragma once

#include <string>

#include "ui/COptionsPage.h"

class CTypeListBox;
class QCheckBox;
class QLineEdit;

// The Options dialog's "Save" page (template 105): whether and where files are saved, how
// pages are rewritten, and the file types to save.
class CSavePage : public COptionsPage {
    Q_OBJECT

public:
    explicit CSavePage(QWidget* parent = nullptr);

    bool UpdateData(bool save) override;
    void OnInitPage() override;
    // With saving off every other control is disabled; with it on, link adjusting is disabled
    // while tags are removed and the type list while all types are saved.
    void UpdateEnabling();
    void ChooseLocation();
    // The type list's check marks become the file types (when the dialog is confirmed).
    void StoreTypes();
    CTypeListBox* TypeList() const { return m_pTypes; }

    static constexpr int kLocationMax = 300;

    bool m_bSaveLocally = true;
    std::string m_strLocation;
    bool m_bFullPaths = true;
    bool m_bResume = true;
    bool m_bSaveAllTypes = true;
    bool m_bAdjustLinks = true;
    bool m_bRemoveTags = false;
    bool m_bCacheWrite = false;
    std::string m_strFileTypes;
    // The WARC archive's base name (empty: none); a relative one lies in the save folder.
    std::string m_strWarcFile;

private:
    QCheckBox* m_pSaveLocally;
    QLineEdit* m_pLocation;
    QCheckBox* m_pFullPaths;
    QCheckBox* m_pResume;
    QCheckBox* m_pSaveAllTypes;
    QCheckBox* m_pAdjustLinks;
    QCheckBox* m_pRemoveTags;
    QCheckBox* m_pCacheWrite;
    CTypeListBox* m_pTypes;
    QLineEdit* m_pWarcFile = nullptr;
    bool m_bTypesLoaded = false;
};
