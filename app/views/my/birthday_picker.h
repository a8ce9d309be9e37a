#pragma once

#include <QDate>
#include <QWidget>

#include <functional>

class QCalendarWidget;
class QPushButton;

// The date picker of the own profile, titled "出生日期": a month calendar limited to 1970-01-01 ..
// 2025-12-31 that opens at 2012-01-01 whatever is stored. "确定" hands the chosen day to the owner and
// closes the picker at once; "取消" only closes it.
class BirthdayPicker : public QWidget {
    Q_OBJECT
public:
    using Confirm = std::function<void(const QDate &)>;

    static const QDate kFirst;
    static const QDate kLast;
    static const QDate kInitial;

    explicit BirthdayPicker(Confirm onConfirm, QWidget *parent = nullptr);

    QCalendarWidget *calendar() const { return m_calendar; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    QString title() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void close();

    Confirm m_onConfirm;
    QCalendarWidget *m_calendar = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
    QString m_title;
};
