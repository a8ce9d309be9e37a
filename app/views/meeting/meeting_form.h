#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <array>
#include <optional>

class ChatSettingSwitch;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class WheelPicker;

// What the quick and the scheduled meeting pages share: the meeting number made on the device, its copy
// action, the meeting lengths and their sheet, the password row, and the card rows both pages are built of.
namespace meeting_form {

inline constexpr std::array<int, 6> kDurationChoices{30, 60, 90, 120, 180, 240};
inline const QColor kAccent = QColor::fromRgba(0xFF0063FF);
inline const QColor kHint = QColor::fromRgba(0xFF999999);

// Eight digits, 10000000 … 99999999, from the system's secure random source.
QString makeMeetingNumber();
// The position of `minutes` among the lengths, 0 when it is none of them.
int durationIndex(int minutes);
// "yyyy-MM-dd HH:mm:ss", 24-hour clock: the form the service takes a start in.
QString startTimeText(const QDateTime &moment);
// The number without blanks to the clipboard, and the toast "已复制会议号" over `page`.
void copyMeetingId(QWidget *page, const QString &number);
// The app bar's "完成" in the accent colour.
QPushButton *makeDoneButton(QWidget *parent);
// A bottom sheet opens on the detail pane's navigator when the page lies in it, else on the window's.
QCoro::Task<std::optional<QVariant>> showSheet(QWidget *context, QWidget *sheet);

// The header row of the meeting sheets: "取消" (hint colour), the title (semi-bold), "确定" (accent).
class SheetHeader : public QWidget {
    Q_OBJECT
public:
    SheetHeader(const QString &title, QWidget *parent);
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }
    QLabel *titleLabel() const { return m_title; }

private:
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
    QLabel *m_title = nullptr;
};

// The frame of a meeting sheet: a card-coloured panel of a fixed height, rounded at the top, with the
// header; "确定" closes it with confirmedValue(), "取消" with none.
class MeetingSheet : public QWidget {
    Q_OBJECT
public:
    MeetingSheet(const QString &title, int height, QWidget *parent = nullptr);
    SheetHeader *header() const { return m_header; }
    void cancel();
    void confirm();

protected:
    virtual QVariant confirmedValue() const = 0;
    QVBoxLayout *body() const { return m_body; }
    void paintEvent(QPaintEvent *event) override;

private:
    void closeWith(std::optional<QVariant> result);

    SheetHeader *m_header = nullptr;
    QVBoxLayout *m_body = nullptr;
};

// "会议时长": one wheel of the lengths as "N分钟", rows 36 high, starting at the given length (else the
// first).
class DurationSheet : public MeetingSheet {
    Q_OBJECT
public:
    static constexpr int kHeight = 280;
    static constexpr int kRowHeight = 36;

    explicit DurationSheet(int minutes, QWidget *parent = nullptr);
    WheelPicker *wheel() const { return m_wheel; }

    // The chosen index into kDurationChoices; none for "取消" or any other way of closing.
    static QCoro::Task<std::optional<int>> pick(QWidget *context, int minutes);

protected:
    QVariant confirmedValue() const override;

private:
    WheelPicker *m_wheel = nullptr;
};

// A rounded card of the theme's card colour holding rows with thin dividers between them.
class FormCard : public QWidget {
    Q_OBJECT
public:
    explicit FormCard(QWidget *parent = nullptr);
    // Adds `row` below the others, a divider first unless it is the first.
    void addRow(QWidget *row);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_column = nullptr;
};

// A row of a form: a label on the left and whatever the page puts on the right. A tappable row answers
// to a click anywhere on it.
class FormRow : public QWidget {
    Q_OBJECT
public:
    explicit FormRow(const QString &label, bool tappable = false, QWidget *parent = nullptr);
    void addTrailing(QWidget *widget);
    // A value text with a chevron after it, for a row that opens a sheet; answers the value's label.
    QLabel *addValueWithChevron(const QString &value);

signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_tappable = false;
    QHBoxLayout *m_trailing = nullptr;
};

// "会议时间": the length as "N分钟" and a chevron; a tap opens the duration sheet, whose choice applies while
// the row (and so its page) is still there.
class DurationRow : public FormRow {
    Q_OBJECT
public:
    explicit DurationRow(QWidget *parent = nullptr);
    int minutes() const { return m_minutes; }
    QLabel *valueLabel() const { return m_value; }
    QCoro::Task<void> pick();

private:
    int m_minutes = kDurationChoices[0];
    QLabel *m_value = nullptr;
};

// "个人会议号" with the number in the hint colour and the copy icon.
class MeetingNumberRow : public FormRow {
    Q_OBJECT
public:
    MeetingNumberRow(const QString &number, QWidget *page, QWidget *parent = nullptr);
    QLabel *numberLabel() const { return m_number; }
    QToolButton *copyButton() const { return m_copy; }

private:
    QLabel *m_number = nullptr;
    QToolButton *m_copy = nullptr;
};

// "入会密码" and its switch, and while it is on a password field (hint "请输入会议密码", shown as "•", no
// limit). Switching off clears the text.
class PasswordRow : public QWidget {
    Q_OBJECT
public:
    explicit PasswordRow(QWidget *parent = nullptr);
    bool passwordEnabled() const;
    // Switches as a tap would.
    void setPasswordEnabled(bool enabled);
    // The field's text without leading and trailing blanks.
    QString trimmedPassword() const;
    ChatSettingSwitch *passwordSwitch() const { return m_switch; }
    QLineEdit *field() const { return m_field; }

private:
    ChatSettingSwitch *m_switch = nullptr;
    QLineEdit *m_field = nullptr;
};

} // namespace meeting_form
