#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class QPushButton;

// The filters of the cash bills: direction ("" all, "1" income, "2" expense) and wallet ("" all, "1" cash,
// "2" income).
struct BillFilters {
    QString direction;
    QString wallet;
    bool operator==(const BillFilters &) const = default;
};

// "选择筛选项": a tile per direction and per wallet over working copies of the filters; "确定" hands both
// back, "取消" and a tap outside hand back nothing.
class BillFilterSheet : public QWidget {
    Q_OBJECT
public:
    struct Choice {
        QString label;
        QString value;
    };
    static QList<Choice> directions();
    static QList<Choice> wallets();

    explicit BillFilterSheet(const BillFilters &current, QWidget *parent = nullptr);

    static QCoro::Task<std::optional<BillFilters>> pick(QWidget *context, const BillFilters &current);

    const BillFilters &working() const { return m_working; }
    QList<QPushButton *> directionTiles() const { return m_directionTiles; }
    QList<QPushButton *> walletTiles() const { return m_walletTiles; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }

private:
    void restyle();

    BillFilters m_working;
    QList<QPushButton *> m_directionTiles;
    QList<QPushButton *> m_walletTiles;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
};
