/*
 * Joins a free text field to spin arrows, with the text as the only record of the number. Each
 * arrow query or step parses the text afresh through CurrentWhole, and a step writes its result
 * back as text, so typing, setValue and the arrows all end in the same textChanged signal.
 */
#include "ui/CSpinEdit.h"

#include <algorithm>
#include <cmath>

#include <QLineEdit>
#include <QLocale>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include "ui/FieldCheck.h"

CSpinEdit::CSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setAccelerated(false);
    setKeyboardTracking(true);
    connect(lineEdit(), &QLineEdit::textChanged, this, &CSpinEdit::textChanged);
}

QString CSpinEdit::text() const {
    return lineEdit()->text();
}

void CSpinEdit::setText(const QString& text) {
    lineEdit()->setText(text);
}

void CSpinEdit::setValue(int value) {
    setText(QString::number(value));
}

// Rounds to the nearest whole number, so 12.6 counts as 13. A negative number comes back as it is,
// and the callers treat it like the -1 for no number.
int CSpinEdit::CurrentWhole() const {
    double value = 0;
    if (!fieldcheck::ReadNumber(text(), -1e9, 1e9, value).isEmpty())
        return -1;
    return static_cast<int>(std::lround(value));
}

void CSpinEdit::stepBy(int steps) {
    int current = CurrentWhole();
    // A number the arrows cannot reach is brought back to the nearer end first.
    int next = current < 0 ? kArrowLow : std::clamp(current, kArrowLow, kArrowHigh) + steps;
    // 250 stepped by -1 gives 99; 100 stepped by 1 comes back to 100 and changes nothing.
    next = std::clamp(next, kArrowLow, kArrowHigh);
    if (next == current)
        return;
    setText(QString::number(next));
    lineEdit()->selectAll();
}

QAbstractSpinBox::StepEnabled CSpinEdit::stepEnabled() const {
    if (isReadOnly())
        return StepNone;
    int current = CurrentWhole();
    StepEnabled enabled = StepNone;
    // A text that is no number gives -1, which leaves both arrows on; either one then writes 0.
    if (current < kArrowHigh)
        enabled |= StepUpEnabled;
    if (current > kArrowLow || current < 0)
        enabled |= StepDownEnabled;
    return enabled;
}

QSize CSpinEdit::sizeHint() const {
    ensurePolished();
    QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(QString(m_nDigits, QLatin1Char('8'))) + 6;
    int height = lineEdit()->sizeHint().height();
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, QSize(width, height), this);
}

QSize CSpinEdit::minimumSizeHint() const {
    return sizeHint();
}
