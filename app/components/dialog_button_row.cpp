/*
 * Builds the foot of a dialog inside a column layout the caller supplies: a horizontal line, then
 * two equal buttons with a vertical line between them. It connects no clicks; the caller does that
 * through the returned pointers, which stay owned by the owner widget.
 */
#include "app/components/dialog_button_row.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton *dialogHalfButton(const dialog_button_row::Half &half, QWidget *parent)
{
    auto *button = new QPushButton(half.text, parent);
    button->setObjectName(half.objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    button->setFixedHeight(dialog_button_row::kButtonHeight);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:transparent;color:%1;font-size:16px;}"
                       "QPushButton:pressed{background:rgba(0,0,0,0.06);}"
                       "QPushButton:disabled{color:rgba(128,128,128,0.6);}")
            .arg(half.color.name(QColor::HexRgb)));
    return button;
}

// A line one pixel thick: only the thickness is fixed, and the layout stretches the other
// direction. The half-transparent grey lets the dialog's background show through.
class DialogHairline : public QWidget {
public:
    DialogHairline(Qt::Orientation orientation, QWidget *parent) : QWidget(parent)
    {
        if (orientation == Qt::Horizontal)
            setFixedHeight(1);
        else
            setFixedWidth(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), QColor(0x80, 0x80, 0x80, 0x40));
    }
};

} // namespace

namespace dialog_button_row {

Buttons add(QVBoxLayout *column, QWidget *owner, const Half &cancel, const Half &confirm)
{
    column->addWidget(new DialogHairline(Qt::Horizontal, owner));
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    Buttons buttons;
    buttons.cancel = dialogHalfButton(cancel, owner);
    buttons.confirm = dialogHalfButton(confirm, owner);
    // Equal stretch factors split what the line leaves: in a 300 px row, the halves share 299 px
    // whatever the length of their texts.
    row->addWidget(buttons.cancel, 1);
    row->addWidget(new DialogHairline(Qt::Vertical, owner));
    row->addWidget(buttons.confirm, 1);
    column->addLayout(row);
    return buttons;
}

} // namespace dialog_button_row
