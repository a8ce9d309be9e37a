#pragma once

#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class FNavBar;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// "填写群公告": the editor of the group's notice (the route argument is the group id). It opens with the
// current notice; "一键填写" puts in the template; "完成" saves (an empty text, after asking, clears the
// notice) and a new non-empty notice is announced in the group's chat. Back discards. A group whose chat is
// not open shows the title only.
class EditGroupNotice : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLimit = 200;
    static constexpr int kCardHeight = 200;
    // The chat message type of a group notice.
    static constexpr int kNoticeMessageType = 20;

    // `argument` is the route argument, absent when the route carried none.
    explicit EditGroupNotice(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QVariant> &argument() const { return m_argument; }
    const QString &groupId() const { return m_groupId; }

    FNavBar *navBar() const { return m_navBar; }
    QPushButton *completeButton() const { return m_complete; }
    QPlainTextEdit *field() const { return m_field; }
    QLabel *counter() const { return m_counter; }
    QPushButton *templateButton() const { return m_fillTemplate; }
    QLabel *templateText() const { return m_template; }
    QString text() const;

    // "完成": asks first when the text is empty, then saves.
    void onComplete();
    QCoro::Task<void> editNotice();

private:
    void onTextChanged();

    std::optional<QVariant> m_argument;
    QString m_groupId;
    bool m_saving = false;
    FNavBar *m_navBar = nullptr;
    QPushButton *m_complete = nullptr;
    QPlainTextEdit *m_field = nullptr;
    QLabel *m_counter = nullptr;
    QPushButton *m_fillTemplate = nullptr;
    QLabel *m_template = nullptr;
};
