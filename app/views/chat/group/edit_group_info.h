#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class CachedNetworkImage;
class FNavBar;
class QLabel;
class QPushButton;

// "编辑群资料": the group's avatar, name and description (the route argument is the group id). Owners and
// admins change them; everyone else only reads them. A group whose chat is not open shows the title only.
class EditGroupInfo : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAvatarSize = 132;
    static constexpr int kNameLimit = 10;
    static constexpr int kSheetHeight = 210;
    static constexpr double kDescFieldHeight = 120;
    enum Kind { name = 0, description = 1 };

    // `argument` is the route argument, absent when the route carried none.
    explicit EditGroupInfo(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QVariant> &argument() const { return m_argument; }
    const QString &groupId() const { return m_groupId; }

    FNavBar *navBar() const { return m_navBar; }
    // Null for a group that is not open.
    CachedNetworkImage *avatar() const { return m_avatar; }
    QPushButton *changeAvatarButton() const { return m_changeAvatar; }
    QPushButton *nameRow() const { return m_nameRow; }
    QPushButton *descRow() const { return m_descRow; }
    QLabel *nameValue() const { return m_nameValue; }
    QLabel *descValue() const { return m_descValue; }
    // The address the avatar loads.
    const QString &avatarUrl() const { return m_avatarUrl; }
    // The texts behind the two dialogs.
    const QString &nameText() const { return m_nameText; }
    const QString &descText() const { return m_descText; }

    bool canEdit() const;
    void openNameDialog();
    void openDescDialog();
    void openAvatarSheet();
    QCoro::Task<void> editName(QString newName, QString newDesc, int kind);
    // Picks a picture, crops it and uploads it as the group's avatar.
    QCoro::Task<void> changeAvatar();

private:
    void rebuild();

    std::optional<QVariant> m_argument;
    QString m_groupId;
    QString m_nameText;
    QString m_descText;
    QString m_avatarUrl;
    bool m_open = false;

    FNavBar *m_navBar = nullptr;
    CachedNetworkImage *m_avatar = nullptr;
    QPushButton *m_changeAvatar = nullptr;
    QPushButton *m_nameRow = nullptr;
    QPushButton *m_descRow = nullptr;
    QLabel *m_nameValue = nullptr;
    QLabel *m_descValue = nullptr;
};
