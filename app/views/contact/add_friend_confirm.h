#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>

class FNavBar;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// "添加朋友" after a profile's "添加为好友": the verification text (at most 4 lines and 30 characters,
// prefilled "我是" and the own nickname) and "发送", which asks the user over the IM link and closes the
// page. A request that cannot be written (no link) says so and the page stays.
class AddFriendConfirm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 30;
    static constexpr int kMaxLines = 4;

    // `argument` is the route argument: the AuthedInfo (or friend record) of the user asked; absent, an empty
    // record.
    explicit AddFriendConfirm(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QVariant> &argument() const { return m_argument; }
    QString friendUserUid() const { return m_friendUid; }
    QString requestText() const { return m_requestText; }

    FNavBar *navBar() const { return m_navBar; }
    QPlainTextEdit *field() const { return m_field; }
    QLabel *counter() const { return m_counter; }
    QPushButton *sendButton() const { return m_send; }

    // "发送". Answers whether the request went out.
    bool sendAddFriend();

private:
    void onTextChanged();

    std::optional<QVariant> m_argument;
    QString m_friendUid;
    QString m_requestText;
    FNavBar *m_navBar = nullptr;
    QPlainTextEdit *m_field = nullptr;
    QLabel *m_counter = nullptr;
    QPushButton *m_send = nullptr;
    bool m_reverting = false;
};
