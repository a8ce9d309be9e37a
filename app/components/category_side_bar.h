#pragma once

#include <QListView>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>

class QLabel;
class QListWidget;
class RowDelegate;

// The parts shared by the pickers that list categories in a side bar beside the records of the chosen one
// (the topic picker, the circle square): the read-only search box over them, the side bar and the record
// lists of the page and of its search page.
namespace category_side_bar {

constexpr int kWidth = 96;

// The box that looks like a search field; a left tap on it calls `onTap` (which opens the search page).
QLabel *searchBox(const QString &text, const QString &objectName, QWidget *parent,
                  std::function<void()> onTap);

// The bar, hidden until it has entries.
QListWidget *create(const QString &objectName, QWidget *parent);

// Lists `entries` (label, value; the value in Qt::UserRole), rebuilding the items only when they changed;
// the rows `chosen` says are bold in the accent colour, the others in the theme's text colour. Hidden while
// empty.
void sync(QListWidget *bar, const QList<std::pair<QString, std::int64_t>> &entries,
          const std::function<bool(int row)> &chosen);

// A borderless list of same-height rows painted by `rows` (which the list takes).
QListView *recordList(RowDelegate *rows, QWidget *parent);

// The same, repainted whenever `rows` has new pictures to show.
template <class Rows> QListView *recordList(Rows *rows, QWidget *parent)
{
    QListView *list = recordList(static_cast<RowDelegate *>(rows), parent);
    QObject::connect(rows, &Rows::picturesChanged, list->viewport(), qOverload<>(&QWidget::update));
    return list;
}

} // namespace category_side_bar
