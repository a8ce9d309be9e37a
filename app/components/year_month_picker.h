#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QListWidget;
class QPushButton;

// A year and month (month 0 when only the year is asked).
struct YearMonth {
    int year = 0;
    int month = 0;

    bool operator==(const YearMonth &) const = default;
};

Q_DECLARE_METATYPE(YearMonth)

// A bottom sheet that picks a year, and a month when asked, between a first and a last year-month; the
// preset is selected at opening. "确定" hands the selection over, "取消" or the barrier closes it with none.
class YearMonthPicker : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString title;
        bool withMonth = false;
        YearMonth first;
        YearMonth last;
        YearMonth preset;
    };

    static constexpr int kHeight = 300;

    explicit YearMonthPicker(Options options, QWidget *parent = nullptr);

    // Opens the sheet for `context` and completes with the picked year-month, none when dismissed.
    // `useRootNavigator`: on the root navigator rather than the one `context` lies in.
    static QCoro::Task<std::optional<YearMonth>> pick(QWidget *context, Options options,
                                                      bool useRootNavigator);

    QLabel *titleLabel() const { return m_title; }
    QListWidget *yearColumn() const { return m_years; }
    QListWidget *monthColumn() const { return m_months; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The years offered, first to last.
    QList<int> years() const;
    YearMonth selected() const;
    void select(const YearMonth &value);

private:
    void fillMonths(int year, int month);

    Options m_options;
    QLabel *m_title = nullptr;
    QListWidget *m_years = nullptr;
    QListWidget *m_months = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
};
