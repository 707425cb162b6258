#pragma once

#include <QAbstractSpinBox>

// A number field with spin arrows beside it. The text is free: what the field accepts is
// checked when its dialog is confirmed, not while it is typed. The arrows (and the Up, Down,
// Page Up and Page Down keys) step the number by whole numbers between 0 and 100, the up
// arrow increasing it. Interface thread only.
class CSpinEdit : public QAbstractSpinBox {
    Q_OBJECT

public:
    explicit CSpinEdit(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void setValue(int value);
    // The width of the field, in digits.
    void SetWidthInDigits(int digits) { m_nDigits = digits; }

    void stepBy(int steps) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kArrowLow = 0;
    static constexpr int kArrowHigh = 100;

signals:
    void textChanged(const QString& text);

protected:
    StepEnabled stepEnabled() const override;

private:
    // The whole number the text stands for, or -1 when it is none.
    int CurrentWhole() const;

    int m_nDigits = 5;
};
