/*
 * Gives the option pages their shared parts: controls found by number, and reading with a
 * remembered failure. ReadInt and ReadText pass a refused value to Fail, which keeps the field and
 * its prompt, and their false result lets UpdateData stop there. ReadAndReport, or the dialog
 * itself, then shows the prompt.
 */
#include "ui/COptionsPage.h"

#include <QLineEdit>

#include "ui/CSpinEdit.h"
#include "ui/FieldCheck.h"
#include "ui/UiUtil.h"

COptionsPage::COptionsPage(int templateId, QWidget* parent)
    : QWidget(parent), m_nTemplateId(templateId) {
    setObjectName(QString("OptionsPage%1").arg(templateId));
    setProperty("sitegarnerHelpId", templateId);
}

QWidget* COptionsPage::Control(int id) const {
    auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

void COptionsPage::EnableControl(int id, bool enable) {
    if (QWidget* control = Control(id))
        control->setEnabled(enable);
    auto label = m_labels.find(id);
    if (label != m_labels.end())
        label->second->setEnabled(enable);
}

bool COptionsPage::ReadAndReport() {
    if (UpdateData(true))
        return true;
    fieldcheck::Report(m_pFailedField, m_strFailurePrompt);
    return false;
}

// Returns false in every case so that a reader can end with it. A later success does not clear
// what is remembered, so ask for it only after a false result.
bool COptionsPage::Fail(QWidget* field, const QString& prompt) {
    m_pFailedField = field;
    m_strFailurePrompt = prompt;
    return false;
}

bool COptionsPage::ReadInt(CSpinEdit* field, int low, int high, int& value) {
    QString prompt = fieldcheck::ReadInt(field->text(), low, high, value);
    return prompt.isEmpty() || Fail(field, prompt);
}

bool COptionsPage::ReadText(QLineEdit* field, int max, std::string& value) {
    QString prompt = fieldcheck::CheckLength(field->text(), max);
    if (!prompt.isEmpty())
        return Fail(field, prompt);
    value = FromQ(field->text());
    return true;
}

void COptionsPage::WriteText(QLineEdit* field, int max, const std::string& value) {
    fieldcheck::SetLimitedText(field, ToQ(value), max);
}

// Done when the page is shown, since a derived page adds its controls after this class's
// constructor has run.
void COptionsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    OrderTabsByLayout(this);
}
