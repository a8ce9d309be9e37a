#pragma once

#include <QColor>
#include <QString>

class QPushButton;
class QVBoxLayout;
class QWidget;

// The foot of the centred dialogs: a hairline, then two flat halves split by a hairline ("取消" on the left
// in grey, the confirming action on the right in its colour).
namespace dialog_button_row {

constexpr int kButtonHeight = 48;

struct Buttons {
    QPushButton *cancel = nullptr;
    QPushButton *confirm = nullptr;
};

struct Half {
    QString text;
    QString objectName;
    QColor color;
};

// Appends the hairline and the row to `column`; the buttons and lines are children of `owner`.
Buttons add(QVBoxLayout *column, QWidget *owner, const Half &cancel, const Half &confirm);

} // namespace dialog_button_row
