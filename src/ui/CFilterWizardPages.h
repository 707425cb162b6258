#pragma once

#include <string>
#include <vector>

#include <QWizardPage>

class CSpinEdit;
class CTypeListBox;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

// The nine pages of the filter wizard. Each keeps its answers in its fields, which change as
// the user answers; controls carry the object name "ctl" and the number of their template.
// Interface thread only.

// The page numbers of the wizard.
enum FilterWizardPage {
    kWizardName,
    kWizardDirectories,
    kWizardServers,
    kWizardWords,
    kWizardDate,
    kWizardTypes,
    kWizardDepth,
    kWizardSizes,
    kWizardFinished,
};

// 118 "Create Filter": the name the filter is saved under. Next only with a name.
class CFilterWizardPage1 : public QWizardPage {
    Q_OBJECT

public:
    explicit CFilterWizardPage1(QWidget* parent = nullptr);
    bool isComplete() const override;
    std::string GetName() const;
    QLineEdit* NameField() const { return m_pName; }

private:
    QLineEdit* m_pName;
};

// 119 "Crawl Depth": only the root's sub-directories, which makes the next page needless.
class CFilterWizardPage2 : public QWizardPage {
    Q_OBJECT

public:
    explicit CFilterWizardPage2(QWidget* parent = nullptr);
    int nextId() const override;
    bool m_bSubDirsOnly = false;
};

// 120 "Target Servers".
class CFilterWizardPage3 : public QWizardPage {
    Q_OBJECT

public:
    explicit CFilterWizardPage3(QWidget* parent = nullptr);
    bool m_bRootServerOnly = true;
};

// 121 "URL Restrictions": the words that skip an address.
class CFilterWizardPage4 : public QWizardPage {
    Q_OBJECT

public:
    explicit CFilterWizardPage4(QWidget* parent = nullptr);
    bool validatePage() override;
    // "&Add": the phrase, unless a listed word already begins with it (ignoring case).
    void AddPhrase();
    void DeleteSelected();
    QListWidget* List() const { return m_pList; }
    QLineEdit* PhraseField() const { return m_pPhrase; }

    std::vector<std::string> m_words;

private:
    void UpdateButtons();

    QLineEdit* m_pPhrase;
    QPushButton* m_pAdd;
    QPushButton* m_pDelete;
    QListWidget* m_pList;
};

// 122 "Last Modification".
class CFilterWizardPage5 : public QWizardPage {
    Q_OBJECT

public:
    explicit CFilterWizardPage5(QWidget* parent = nullptr);
    // The days must be 1 to 365 whatever the choice.
    bool validatePage() override;
    void SetChoice(int choice);
    // The picked day, at the time of day the page was made.
    double GetDate() const;
    CSpinEdit* DaysField() const { return m_pDays; }
    QDateEdit* DateField() const { return m_pDate; }

    int m_nDateChoice = 0;  // 0 any file, 1 changed since the date, 2 changed in the last days
    double m_dtCreated;
    int m_nDays = 7;

private:
    QRadioButton* m_pChoices[3];
    QDateEdit* m_pDate;
    CSpinEdit* m_pDays;
};

// 210 "File Types".
class CFilterWizardPage6 : public QWizardPage {
    Q_OBJECT

public:
    // checked: the types checked at first (the save file types setting).
    CFilterWizardPage6(const std::string& checked, QWidget* parent = nullptr);
    bool validatePage() override;
    void SetAllTypes(bool all);
    CTypeListBox* TypeList() const { return m_pTypes; }

    bool m_bAllTypes = true;

private:
    QRadioButton* m_pAll;
    QRadioButton* m_pSelected;
    CTypeListBox* m_pTypes;
};

// 211 "Crawl Depth".
class CFilterWizardPage7 : public QWizardPage {
    Q_OBJECT

public:
    explicit CFilterWizardPage7(QWidget* parent = nullptr);
    void SetChoice(int choice);
    int m_nDepthChoice = 2;  // 1 the root page only, 2 and the first layer, 0 everything

private:
    QRadioButton* m_pRoot;
    QRadioButton* m_pFirstLayer;
    QRadioButton* m_pAll;
};

// 212 "HTML/Binary Limits".
class CFilterWizardPage8 : public QWizardPage {
    Q_OBJECT

public:
    explicit CFilterWizardPage8(QWidget* parent = nullptr);
    void SetLimits(bool html, int htmlSize, bool binary, int binarySize);

    bool m_bHtmlLimit = false;
    bool m_bBinaryLimit = false;
    int m_nHtmlSize = 0;  // 0 to 3: 5K, 50K, 100K, 500K
    int m_nBinarySize = 0;

private:
    void UpdateEnabling();

    QCheckBox* m_pHtml;
    QCheckBox* m_pBinary;
    QComboBox* m_pHtmlSize;
    QComboBox* m_pBinarySize;
};

// 213 "Finished!".
class CFilterWizardPage9 : public QWizardPage {
    Q_OBJECT

public:
    explicit CFilterWizardPage9(QWidget* parent = nullptr);
};
