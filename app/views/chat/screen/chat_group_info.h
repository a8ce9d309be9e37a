#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class ChatConversationSettings;
class ChatSettingSwitch;
class FNavBar;
class InputLineDialog;
class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;

// The settings page of a group conversation ("聊天信息"), opened with the group id: the member tiles, the
// group's number, QR code and notice, my nickname in the group, the conversation switches, clearing,
// reporting and leaving; owners and admins also reach the management page.
//
// It keeps no copy of the group: it shows what GroupVm holds for it and follows every change there. It
// closes, with every page above it, when the group is closed for the user (CloseGroupInfoEvent).
class ChatGroupInfo : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTileSize = 55;
    static constexpr int kTilesPerRow = 5;
    static constexpr int kNicknameLimit = 10;
    // The profile page knows where it was opened from; 1 is a group.
    static constexpr int kProfileSource = 1;

    explicit ChatGroupInfo(QString groupId, QWidget *parent = nullptr);
    ~ChatGroupInfo() override;

    const QString &groupId() const { return m_groupId; }
    ChatConversationSettings *settings() const { return m_settings; }

    FNavBar *navBar() const { return m_navBar; }
    QPushButton *membersRow() const { return m_membersRow; }
    QLabel *memberCount() const { return m_memberCount; }
    // The member tiles as shown, in order (buttons named "groupInfoTile", their accessible name the tile's
    // user id, their name label a child named "groupInfoTileName").
    QList<QPushButton *> tiles() const { return m_tiles; }
    QPushButton *infoRow() const { return m_infoRow; }
    QWidget *numberRow() const { return m_numberRow; }
    QLabel *numberLabel() const { return m_number; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *qrRow() const { return m_qrRow; }
    QPushButton *noticeRow() const { return m_noticeRow; }
    QPushButton *manageRow() const { return m_manageRow; }
    QPushButton *nicknameRow() const { return m_nicknameRow; }
    QLabel *nicknameLabel() const { return m_nickname; }
    QPushButton *searchRow() const { return m_searchRow; }
    ChatSettingSwitch *muteSwitch() const { return m_muteSwitch; }
    ChatSettingSwitch *topSwitch() const { return m_topSwitch; }
    QPushButton *clearRow() const { return m_clearRow; }
    QPushButton *reportRow() const { return m_reportRow; }
    QPushButton *exitRow() const { return m_exitRow; }

    // The text behind the nickname dialog: prefilled at opening, then what was last typed.
    const QString &nicknameText() const { return m_nicknameText; }

    bool isOwner() const;
    bool isAdmin() const;

    // The nickname dialog ("设置本群昵称").
    void setNickNameInGroup();
    // Leaves the group at once.
    QCoro::Task<void> exitGroup();
    QCoro::Task<void> saveNickname(QString text);

private:
    void rebuild();
    void rebuildTiles();
    void onTileClicked(const QString &uid);
    void closeWithPagesAbove();
    bool isOpenGroup() const;

    QString m_groupId;
    QString m_nicknameText;
    ChatConversationSettings *m_settings = nullptr;
    QPointer<InputLineDialog> m_nicknameDialog;
    bool m_leaving = false;

    FNavBar *m_navBar = nullptr;
    QPushButton *m_membersRow = nullptr;
    QLabel *m_memberCount = nullptr;
    QWidget *m_tileBox = nullptr;
    QGridLayout *m_tileGrid = nullptr;
    QList<QPushButton *> m_tiles;
    QPushButton *m_infoRow = nullptr;
    QWidget *m_numberRow = nullptr;
    QWidget *m_numberDivider = nullptr;
    QLabel *m_number = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_qrRow = nullptr;
    QPushButton *m_noticeRow = nullptr;
    QPushButton *m_manageRow = nullptr;
    QWidget *m_manageDivider = nullptr;
    QPushButton *m_nicknameRow = nullptr;
    QLabel *m_nickname = nullptr;
    QPushButton *m_searchRow = nullptr;
    ChatSettingSwitch *m_muteSwitch = nullptr;
    ChatSettingSwitch *m_topSwitch = nullptr;
    QPushButton *m_clearRow = nullptr;
    QPushButton *m_reportRow = nullptr;
    QPushButton *m_exitRow = nullptr;
    QWidget *m_exitCard = nullptr;
};
