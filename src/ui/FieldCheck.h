#pragma once

#include <string>

#include <QString>

class QLineEdit;
class QWidget;

// Reading and checking the typed fields of the dialogs: numbers against their ranges, texts
// against their lengths, with the prompts the user sees when a field is refused. Interface
// thread only.
namespace fieldcheck {

QString IntegerRangePrompt(int low, int high);  // "Please enter an integer between %1 and %2."
QString NumberRangePrompt(double low, double high);
QString IntegerPrompt();        // "Please enter an integer."
QString NumberPrompt();         // "Please enter a number."
QString LengthPrompt(int max);  // "Please enter no more than %1 characters."

// A whole number, blanks around it allowed. On success value is set and the result is empty;
// otherwise the result is the prompt and value is left alone.
QString ReadInt(const QString& text, int low, int high, int& value);
// A number with decimals, in the user's notation or with a "." point.
QString ReadNumber(const QString& text, double low, double high, double& value);
QString CheckLength(const QString& text, int max);

// A number as a field shows it: as few digits as it needs (1.5, 1024, 0.25).
QString NumberText(double value);

// Sets the text and keeps what the user types within max characters. A longer text given here
// is kept whole (it is refused when the dialog is confirmed), so nothing stored is cut.
void SetLimitedText(QLineEdit* edit, const QString& text, int max);

// Shows the prompt over the field's window, then puts the focus in the field with its text
// selected.
void Report(QWidget* field, const QString& prompt);

}  // namespace fieldcheck
