#pragma once

#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
struct GroupInfoEntity;

// The card of a group found by its number: avatar, name, member count, number, and one button: "进入群聊"
// for a group the user is in (opens its chat), else "加入群聊" (asks to join; a group with join approval
// then waits for its owner or an admin).
class SearchGroupInfo : public QWidget {
    Q_OBJECT
public:
    // `argument` is the route argument (a GroupInfoEntity), absent when the route carried none.
    explicit SearchGroupInfo(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);
    ~SearchGroupInfo() override;

    static constexpr int kAvatar = 55;
    static constexpr int kNameLength = 10;
    static constexpr unsigned kBeautifulColour = 0xFFE53935;

    const std::optional<QVariant> &argument() const { return m_argument; }
    const GroupInfoEntity &record() const { return *m_record; }
    bool isMember() const { return m_member; }

    QLabel *nameLabel() const { return m_name; }
    QLabel *countLabel() const { return m_count; }
    // nullptr when the group has no number.
    QLabel *numberLabel() const { return m_number; }
    QPushButton *button() const { return m_button; }

    // The button: opens the chat of a group the user is in, else asks to join it.
    QCoro::Task<void> onClick();

signals:
    void clickFinished();

private:
    std::optional<QVariant> m_argument;
    std::unique_ptr<GroupInfoEntity> m_record;
    bool m_member = false;
    QLabel *m_name = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_number = nullptr;
    QPushButton *m_button = nullptr;
};
