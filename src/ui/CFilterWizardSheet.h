#pragma once

#include <functional>

#include <cstdint>
#include <string>

#include <QWizard>

class CFilter;
class CFilterWizardPage1;
class CFilterWizardPage2;
class CFilterWizardPage3;
class CFilterWizardPage4;
class CFilterWizardPage5;
class CFilterWizardPage6;
class CFilterWizardPage7;
class CFilterWizardPage8;
class CFilterWizardPage9;

// The filter wizard ("Wizard"): nine pages of plain questions from which Finish builds a new
// filter tree, one chain in which every condition must hold, and saves it under the name of
// the first page (replacing a saved filter of that name). Cancel changes nothing. The caller
// refreshes the filter views after a Finish. Interface thread only, while no crawl runs.
class CFilterWizardSheet : public QWizard {
    Q_OBJECT

public:
    // saveFileTypes: the types the "File Types" page checks at first.
    CFilterWizardSheet(CFilter& root, const std::string& saveFileTypes, QWidget* parent = nullptr);

    // Finish: the tree is built and saved, then the wizard closes.
    void accept() override;
    // How Finish replaces the tree: the owner of the tree is given the building to run (by
    // default it runs at once).
    void SetReplacer(std::function<void(const std::function<void()>&)> replace) {
        m_replace = std::move(replace);
    }
    // Replaces the tree below the root by the one the answers give.
    void BuildTree();

    // The limit in bytes of a size index (0 to 3: 5, 50, 100 and 500 Kb).
    static std::uint32_t SizeLimit(int index);

    CFilterWizardPage1* Page1() const { return m_pPage1; }
    CFilterWizardPage2* Page2() const { return m_pPage2; }
    CFilterWizardPage3* Page3() const { return m_pPage3; }
    CFilterWizardPage4* Page4() const { return m_pPage4; }
    CFilterWizardPage5* Page5() const { return m_pPage5; }
    CFilterWizardPage6* Page6() const { return m_pPage6; }
    CFilterWizardPage7* Page7() const { return m_pPage7; }
    CFilterWizardPage8* Page8() const { return m_pPage8; }
    CFilterWizardPage9* Page9() const { return m_pPage9; }

private:
    CFilter& m_root;
    CFilterWizardPage1* m_pPage1;
    CFilterWizardPage2* m_pPage2;
    CFilterWizardPage3* m_pPage3;
    CFilterWizardPage4* m_pPage4;
    CFilterWizardPage5* m_pPage5;
    CFilterWizardPage6* m_pPage6;
    CFilterWizardPage7* m_pPage7;
    CFilterWizardPage8* m_pPage8;
    CFilterWizardPage9* m_pPage9;
    std::function<void(const std::function<void()>&)> m_replace;
};
