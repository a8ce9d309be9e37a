/*
 * Builds the widgets of a category picker: a label that acts as a button, a fixed-width list of
 * categories and a list of records painted by a delegate. create() gives an empty, hidden bar;
 * sync() then fills it and can be repeated whenever the entries or the choice change. Selection is
 * switched off in both lists, so the chosen row comes from the caller's predicate and not from the
 * list.
 */
#include "app/components/category_side_bar.h"

#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>

#include "app/components/list/row_delegate.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"

namespace {

// QLabel has no clicked signal, so this filter watches the label's events and turns a left release
// into the callback.
class CategorySearchBoxTap : public QObject {
public:
    CategorySearchBoxTap(std::function<void()> onTap, QObject *parent)
        : QObject(parent), m_onTap(std::move(onTap))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            if (m_onTap)
                m_onTap();
            // The release is used up even when the callback is empty.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

namespace category_side_bar {

QLabel *searchBox(const QString &text, const QString &objectName, QWidget *parent,
                  std::function<void()> onTap)
{
    auto *box = new QLabel(QStringLiteral("🔍  ") + text, parent);
    box->setObjectName(objectName);
    box->setCursor(Qt::PointingHandCursor);
    box->setFixedHeight(36);
    // The object name doubles as the ID selector, which keeps the rule to this label.
    box->setStyleSheet(QStringLiteral("#%1 { background: %2; color: #999999; border-radius: 18px; "
                                      "padding-left: 14px; margin: 0 15px; }")
                           .arg(objectName, ThemeManager::currentCardColor().name()));
    // The filter is a child of the box and is deleted with it.
    box->installEventFilter(new CategorySearchBoxTap(std::move(onTap), box));
    return box;
}

QListWidget *create(const QString &objectName, QWidget *parent)
{
    auto *bar = new QListWidget(parent);
    bar->setObjectName(objectName);
    bar->setFixedWidth(kWidth);
    bar->setFrameShape(QFrame::NoFrame);
    bar->setSelectionMode(QAbstractItemView::NoSelection);
    bar->hide();
    return bar;
}

void sync(QListWidget *bar, const QList<std::pair<QString, std::int64_t>> &entries,
          const std::function<bool(int row)> &chosen)
{
    // Counts are compared first, so item(i) exists for each index the loop reads; the loop stops
    // at the first difference.
    bool same = bar->count() == entries.size();
    for (int i = 0; same && i < entries.size(); ++i)
        same = bar->item(i)->text() == entries.at(i).first &&
               bar->item(i)->data(Qt::UserRole).toLongLong() == entries.at(i).second;
    if (!same) {
        bar->clear();
        for (const auto &[label, value] : entries) {
            auto *item = new QListWidgetItem(label, bar);
            item->setData(Qt::UserRole, qlonglong(value));
            item->setTextAlignment(Qt::AlignCenter);
            item->setSizeHint(QSize(kWidth, 48));
        }
    }
    // Runs even when the items were kept, because the choice or the theme can change while the
    // entries stay the same. `chosen` must be callable once there are rows.
    for (int i = 0; i < bar->count(); ++i) {
        QListWidgetItem *item = bar->item(i);
        const bool isChosen = chosen(i);
        QFont font = item->font();
        font.setBold(isChosen);
        item->setFont(font);
        item->setForeground(isChosen ? QBrush(theme_constants::accentColor)
                                     : QBrush(ThemeManager::currentTextColor()));
    }
    bar->setVisible(!entries.isEmpty());
}

QListView *recordList(RowDelegate *rows, QWidget *parent)
{
    auto *list = new QListView(parent);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setUniformItemSizes(true);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setItemDelegate(rows);
    // A view does not take ownership of its delegate, so the parent is set by hand and the
    // delegate goes with the list.
    rows->setParent(list);
    return list;
}

} // namespace category_side_bar
