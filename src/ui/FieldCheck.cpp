/*
 * Converts typed text to numbers within a range and words the refusals. The Read functions return
 * the prompt itself: an empty text means success, and only then is the value written, so a caller
 * can pass whatever comes back straight to Report. NumberText writes numbers in a form ReadNumber
 * accepts, so an untouched field can be read again.
 */
#include "ui/FieldCheck.h"

#include <cmath>

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>

namespace fieldcheck {

namespace {

// The largest text a limited field holds when what it was given is longer than its limit.
constexpr int kUnlimited = 32767;

QString Bound(double value) {
    // Up to 15 significant digits without trailing zeros: 99999 gives "99999" and 0.5 gives "0.5".
    return QLocale::c().toString(value, 'g', 15);
}

}  // namespace

QString IntegerRangePrompt(int low, int high) {
    return QObject::tr("Please enter an integer between %1 and %2.").arg(low).arg(high);
}

QString NumberRangePrompt(double low, double high) {
    return QObject::tr("Please enter a number between %1 and %2.").arg(Bound(low), Bound(high));
}

QString IntegerPrompt() {
    return QObject::tr("Please enter an integer.");
}

QString NumberPrompt() {
    return QObject::tr("Please enter a number.");
}

QString LengthPrompt(int max) {
    return QObject::tr("Please enter no more than %1 characters.").arg(max);
}

QString ReadInt(const QString& text, int low, int high, int& value) {
    bool ok = false;
    // Text beyond the range of int fails here as well, so "99999999999" gets the plain integer
    // prompt, not the range prompt.
    int read = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return IntegerPrompt();
    if (read < low || read > high)
        return IntegerRangePrompt(low, high);
    value = read;
    return {};
}

QString ReadNumber(const QString& text, double low, double high, double& value) {
    QString trimmed = text.trimmed();
    bool ok = false;
    QLocale locale;
    // With "." as the group separator, as in German, "1.500" would otherwise read as 1500; refused
    // here, it goes to the C locale below and reads as 1.5.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    double read = locale.toDouble(trimmed, &ok);
    if (!ok)
        read = QLocale::c().toDouble(trimmed, &ok);
    // "inf" and "nan" can convert successfully, and a NaN would slip through both range
    // comparisons below.
    if (!ok || !std::isfinite(read))
        return NumberPrompt();
    if (read < low || read > high)
        return NumberRangePrompt(low, high);
    value = read;
    return {};
}

QString CheckLength(const QString& text, int max) {
    return text.size() > max ? LengthPrompt(max) : QString();
}

QString NumberText(double value) {
    QLocale locale;
    // ReadNumber refuses group separators, so 1024 must not be shown as "1,024".
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', 15);
}

// With max 10, a text of 12 characters stays whole and the field keeps the wide limit, so the
// owner has to run CheckLength when the dialog is confirmed.
void SetLimitedText(QLineEdit* edit, const QString& text, int max) {
    // A limit below the text's length would cut it at once.
    edit->setMaxLength(kUnlimited);
    edit->setText(text);
    if (text.size() <= max)
        edit->setMaxLength(max);
}

void Report(QWidget* field, const QString& prompt) {
    QMessageBox box(QMessageBox::Warning, QObject::tr("Sitegarner"), prompt, QMessageBox::Ok,
                    field ? field->window() : nullptr);
    box.exec();
    if (!field)
        return;
    // Done after the box has closed and given the focus back. A field that is neither a line edit
    // nor a spin box gets the focus only.
    field->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->selectAll();
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(field))
        spin->selectAll();
}

}  // namespace fieldcheck
