#pragma once

#include <map>
#include <string>

#include <QWidget>

class CSpinEdit;
class QLineEdit;

// The base of the Options dialog's pages. A page keeps its values in fields of its own and
// moves them to and from its controls in UpdateData, as a property page of the dialog
// framework does; its controls are known by the numbers of its template (and carry the object
// name "ctl" and the number). Interface thread only.
class COptionsPage : public QWidget {
    Q_OBJECT

public:
    int GetTemplateId() const { return m_nTemplateId; }
    QWidget* Control(int id) const;
    // Enables or disables the control with the number (and the label that names it).
    void EnableControl(int id, bool enable);

    // save false: the fields go into the controls. save true: the controls are read into the
    // fields; a control that does not read (a number out of its range, a text too long) stops
    // the reading, is remembered with its prompt, and the result is false.
    virtual bool UpdateData(bool save) = 0;
    // Runs once the fields were first put into the controls: the enabling rules.
    virtual void OnInitPage() {}

    QWidget* GetFailedField() const { return m_pFailedField; }
    const QString& GetFailurePrompt() const { return m_strFailurePrompt; }
    // UpdateData(true), with the prompt shown when a field is refused.
    bool ReadAndReport();

protected:
    COptionsPage(int templateId, QWidget* parent);
    // Tab follows the page's layout.
    void showEvent(QShowEvent* event) override;

    // Registers a control under its number.
    template <typename T>
    T* Add(T* control, int id) {
        control->setObjectName(QString("ctl%1").arg(id));
        m_controls[id] = control;
        return control;
    }
    // The label is enabled and disabled with the control.
    void Label(int id, QWidget* label) { m_labels[id] = label; }

    bool Fail(QWidget* field, const QString& prompt);
    bool ReadInt(CSpinEdit* field, int low, int high, int& value);
    bool ReadText(QLineEdit* field, int max, std::string& value);
    void WriteText(QLineEdit* field, int max, const std::string& value);

private:
    int m_nTemplateId;
    std::map<int, QWidget*> m_controls;
    std::map<int, QWidget*> m_labels;
    QWidget* m_pFailedField = nullptr;
    QString m_strFailurePrompt;
};
