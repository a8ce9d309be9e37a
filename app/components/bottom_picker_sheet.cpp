/*
 * Shows a list of choices in a bottom sheet and gives the picked index back to an awaiting caller.
 * The sheet does not store a result itself: its buttons close its route on the navigator, with or
 * without an index, and that value ends the wait in pick. The selection lives only in the list
 * widget.
 */
#include "app/components/bottom_picker_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/router/navigator.h"
#include "l10n/s.h"

BottomPickerSheet::BottomPickerSheet(const QString &title, const QStringList &items, int current,
                                     QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("BottomPickerSheet"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 4);
    m_cancel = new QPushButton(S::current()->cancel(), this);
    m_confirm = new QPushButton(S::current()->sure(), this);
    for (QPushButton *button : {m_cancel, m_confirm}) {
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(40);
    }
    m_cancel->setStyleSheet(QStringLiteral("color: #999999; border: none;"));
    m_confirm->setStyleSheet(QStringLiteral("color: #2196F3; border: none;"));
    auto *titleLabel = new QLabel(title, this);
    // Plain text keeps a title such as "<b>" from being read as markup.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_cancel);
    bar->addWidget(titleLabel, 1);
    bar->addWidget(m_confirm);
    layout->addLayout(bar);
    m_list = new QListWidget(this);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->addItems(items);
    for (int i = 0; i < m_list->count(); ++i) {
        m_list->item(i)->setTextAlignment(Qt::AlignCenter);
        m_list->item(i)->setSizeHint(QSize(0, 40));
    }
    // Room for five rows of 40 plus 4 spare pixels, 204 in all; longer lists scroll.
    m_list->setFixedHeight(40 * 5 + 4);
    // Must follow addItems: on an empty list every index is out of range and would be ignored.
    setCurrentIndex(current);
    layout->addWidget(m_list);

    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->removeRoute(this);
    });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        const int index = currentIndex();
        // With no current row the index is -1, and the sheet closes without a result, just as
        // cancel does.
        if (Navigator *navigator = Navigator::of(this))
            navigator->removeRoute(this, index >= 0 ? std::optional<QVariant>(index) : std::nullopt);
    });
}

int BottomPickerSheet::currentIndex() const
{
    return m_list->currentRow();
}

// An index out of range leaves the selection as it was; with three entries, 3 and -1 do nothing.
void BottomPickerSheet::setCurrentIndex(int index)
{
    if (index >= 0 && index < m_list->count())
        m_list->setCurrentRow(index);
}

// After the wait only the result and the copied items are used, never the sheet pointer.
QCoro::Task<std::optional<int>> BottomPickerSheet::pick(QWidget *context, QString title, QStringList items,
                                                        int current)
{
    auto *sheet = new BottomPickerSheet(title, items, current);
    const std::optional<QVariant> result = co_await Navigator::showBottomSheet(context, sheet);
    if (!result || !result->canConvert<int>())
        co_return std::nullopt;
    const int index = result->toInt();
    // Checked against the caller's own list, so a returned index can be used on it directly.
    if (index < 0 || index >= items.size())
        co_return std::nullopt;
    co_return index;
}
