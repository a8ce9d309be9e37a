#pragma once

#include <QLineEdit>

// The guardian PIN field of youth mode: one line, hidden behind "•", ASCII digits only and at most four of
// them (nothing else can be typed or pasted in), outlined, with `hint` as its placeholder.
class YouthModePinField : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kMaxDigits = 4;

    explicit YouthModePinField(const QString &hint, QWidget *parent = nullptr);
};
