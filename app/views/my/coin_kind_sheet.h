#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class QPushButton;

// The kind sheet of the coin bills: the heading "金币明细", a divider and one row per kind with a tick on the
// current one. A tap on a row closes the sheet with that row's index.
class CoinKindSheet : public QWidget {
    Q_OBJECT
public:
    CoinKindSheet(const QStringList &labels, int current, QWidget *parent = nullptr);

    // Shows the sheet for `context`; the tapped index, none when dismissed.
    static QCoro::Task<std::optional<int>> pick(QWidget *context, const QStringList &labels, int current);

    QList<QPushButton *> rows() const { return m_rows; }

private:
    QList<QPushButton *> m_rows;
};
