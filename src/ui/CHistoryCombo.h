#pragma once

#include <string>
#include <vector>

#include <QComboBox>

// The address box: an editable drop-down list that remembers the addresses entered, in the
// settings section it was given ("URL History"). Interface thread only.
class CHistoryCombo : public QComboBox {
    Q_OBJECT

public:
    explicit CHistoryCombo(const std::string& section, QWidget* parent = nullptr);

    // Loads the history and selects its first entry.
    void LoadHistory();
    // Commits the text: an entry equal to it without regard to case is removed, the text goes
    // first and is selected; then the whole list is stored (an empty list removes the
    // section). An empty text only stores the list.
    void Commit();
    // Puts text first (replacing an entry equal without regard to case) and selects it; the
    // list is stored at the next commit.
    void InsertFirst(const std::string& text);
    // Empties the list and the text and stores the empty history.
    void ClearHistory();
    std::string Text() const;
    std::vector<std::string> Entries() const;

    void showPopup() override;

signals:
    // Enter was pressed in the box (after the commit).
    void GoRequested();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Store();

    std::string m_strSection;
};
