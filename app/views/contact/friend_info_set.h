#pragma once

#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AuthedInfo;
class ChatSettingSwitch;
class ConfirmDialog;
class FNavBar;
class QPushButton;

// A friend's settings ("资料设置"): the star mark, the black list and deleting the friend. It works on the
// record it is given (normally the friend cache's own object), so what it changes shows everywhere.
class FriendInfoSet : public QWidget {
    Q_OBJECT
public:
    // `argument` holds a FriendRecord or an AuthedInfo; without one the page shows its rows disabled.
    explicit FriendInfoSet(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QVariant> &argument() const { return m_argument; }
    const std::shared_ptr<AuthedInfo> &record() const { return m_record; }

    FNavBar *navBar() const { return m_navBar; }
    ChatSettingSwitch *starSwitch() const { return m_star; }
    ChatSettingSwitch *blackSwitch() const { return m_black; }
    QPushButton *deleteRow() const { return m_delete; }

private:
    void rebuild();
    void onStar(bool on);
    void onBlack(bool on);
    void confirmDelete();
    QCoro::Task<bool> deleteFriend();

    std::optional<QVariant> m_argument;
    std::shared_ptr<AuthedInfo> m_record;
    FNavBar *m_navBar = nullptr;
    ChatSettingSwitch *m_star = nullptr;
    ChatSettingSwitch *m_black = nullptr;
    QPushButton *m_delete = nullptr;
};
