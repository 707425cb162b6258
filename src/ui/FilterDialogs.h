#pragma once

#include <cstdint>
#include <memory>

#include <QDate>
#include <QDialog>

#include "engine/filters/CFilter.h"

class CSpinEdit;
class CTypeListBox;
class CUrlDropList;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The configuration dialogs of the filter types, one per type (the URL and file extension
// filters share one, as do the two depth filters). Each shows the filter's values when it
// opens and writes them into the filter only when OK is pressed and every field reads; a field
// that does not read is refused with its prompt and the dialog stays open. Every control named
// in the dialog templates carries the object name "ctl" and its number. Interface thread only.
class CFilterDlg : public QDialog {
    Q_OBJECT

public:
    // True when the dialog ended with OK and the filter counts as configured.
    virtual bool Confirmed() const { return result() == QDialog::Accepted; }
    void accept() override;

protected:
    // Tab follows the dialog's layout.
    void showEvent(QShowEvent* event) override;
    CFilterDlg(int templateId, const QString& title, QWidget* parent);
    // Reads the controls and writes the filter; false (after the prompt) when a field is
    // refused.
    virtual bool Store() = 0;
    // Adds the row of controls and the OK and Cancel buttons below it.
    void Finish(QLayout* content);
    QPushButton* OkButton() const;
    // A number field with its arrows.
    CSpinEdit* NumberField(int id, int digits);
    bool ReadInt(CSpinEdit* field, int low, int high, int& value);

private:
    QDialogButtonBox* m_pButtons;
};

// Type 1: "Object Size Filter Configuration".
class CObjectSizeDlg : public CFilterDlg {
    Q_OBJECT

public:
    CObjectSizeDlg(CObjectSizeFilter& filter, QWidget* parent = nullptr);
    // How a limit in bytes is shown: the number and the unit index (0 bytes, 1 Kb, 2 Mb).
    static void ShownLimit(std::uint32_t bytes, double& number, int& unit);
    // What is stored for a number in a unit: whole bytes, at most the largest 32-bit limit.
    static std::uint32_t StoredLimit(double number, int unit);

protected:
    bool Store() override;

private:
    CObjectSizeFilter& m_filter;
    QComboBox* m_pSense;
    CSpinEdit* m_pNumber;
    QComboBox* m_pUnit;
};

// Type 2: "Last Change Filter Configuration".
class CLastChangeDlg : public CFilterDlg {
    Q_OBJECT

public:
    CLastChangeDlg(CLastChangeFilter& filter, QWidget* parent = nullptr);

protected:
    bool Store() override;

private:
    CLastChangeFilter& m_filter;
    QDateEdit* m_pDate;
};

// Type 3: "Object Type Filter Configuration".
class CObjectTypeDlg : public CFilterDlg {
    Q_OBJECT

public:
    CObjectTypeDlg(CObjectTypeFilter& filter, QWidget* parent = nullptr);

protected:
    bool Store() override;

private:
    CObjectTypeFilter& m_filter;
    QRadioButton* m_pBinary;
    QRadioButton* m_pHtml;
};

// Type 4: "Mime Type Filter Configuration". Confirmed only when some type is checked: a new
// filter with none is not added, an existing one takes the empty list.
class CMimeTypeDlg : public CFilterDlg {
    Q_OBJECT

public:
    CMimeTypeDlg(CMimeTypeFilter& filter, QWidget* parent = nullptr);
    bool Confirmed() const override;
    CTypeListBox* TypeList() const { return m_pTypes; }

protected:
    bool Store() override;

private:
    CMimeTypeFilter& m_filter;
    CTypeListBox* m_pTypes;
};

// Types 5 and 8: "URL Filter Configuration" and "File Extension Filter Configuration". OK is
// enabled only while the list holds a word.
class CUrlFilterDlg : public CFilterDlg {
    Q_OBJECT

public:
    CUrlFilterDlg(CUrlFilter& filter, QWidget* parent = nullptr);
    CUrlDropList* WordList() const { return m_pList; }
    // "&Add" and "&Remove".
    void AddTypedWord();
    void RemoveSelectedWord();

protected:
    bool Store() override;

private:
    void UpdateOk();

    CUrlFilter& m_filter;
    bool m_bExtensions;
    QLineEdit* m_pWord;
    CUrlDropList* m_pList;
    QCheckBox* m_pExclude;
};

// Types 6 and 9: "Depth Filter Configuration" and "Server Depth Filter Configuration".
class CDepthDlg : public CFilterDlg {
    Q_OBJECT

public:
    CDepthDlg(CDepthFilter& filter, QWidget* parent = nullptr);

protected:
    bool Store() override;

private:
    CDepthFilter& m_filter;
    QComboBox* m_pSense;
    CSpinEdit* m_pLimit;
};

// Type 7: "Download Time Filter Configuration".
class CDownloadTimeDlg : public CFilterDlg {
    Q_OBJECT

public:
    CDownloadTimeDlg(CDownloadTimeFilter& filter, QWidget* parent = nullptr);

protected:
    bool Store() override;

private:
    CDownloadTimeFilter& m_filter;
    CSpinEdit* m_pSeconds;
};

// Type 10: "Age Filter Configuration".
class CAgeDlg : public CFilterDlg {
    Q_OBJECT

public:
    CAgeDlg(CAgeFilter& filter, QWidget* parent = nullptr);

protected:
    bool Store() override;

private:
    CAgeFilter& m_filter;
    CSpinEdit* m_pDays;
};

// The dialog of the filter's type; null for the "No filter" type, which has none.
std::unique_ptr<CFilterDlg> CreateFilterDialog(CFilter& filter, QWidget* parent);

// The filters' configuration step in the desktop program: the dialog of the filter's type,
// run modally over the parent window. The "No filter" type opens nothing and counts as
// confirmed.
class CFilterConfigurator : public IFilterConfigurator {
public:
    explicit CFilterConfigurator(QWidget* parent) : m_pParent(parent) {}
    bool Configure(CFilter& filter) override;

private:
    QWidget* m_pParent;
};

// Whether a word can be kept in a filter's text form, where a comma separates words and braces
// enclose filters: a word holding either would come back split, or break the whole tree.
bool IsStorableWord(const QString& word);
// What the user is told when a word is refused for that.
QString UnstorableWordPrompt();

// A local day number (days since 30 December 1899, the fraction the time of day) as the date
// pickers show it, and a picked day with the time of day of another day number.
QDate DateOfDayNumber(double date);
double DayNumberOf(const QDate& day, double timeOf);
