#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AuthedInfo;
class FNavBar;
class NameBadge;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
struct SessionEntity;

// Another user's profile: avatar, name with VIP badge, sex and account number; for a friend the remark,
// the moments previews, the friend settings, "发消息" and "语音通话"; for anyone else "添加为好友".
// Every profile shows its own user: the cached friend record of its argument's id, else the argument
// itself, so a profile uncovered by another user's profile is right again.
class FriendInfo : public QWidget {
    Q_OBJECT
public:
    // The desktop contact page opens conversations its own way (same type as Contact::OpenChatHandler).
    using OpenChatHandler = std::function<void(const SessionEntity &session)>;

    // `arguments` holds a FriendRecord or an AuthedInfo (or nothing); `type` is where it was opened from
    // (0 default, 1 group, 2 personal card, 4 one-to-one chat).
    explicit FriendInfo(std::optional<QVariant> arguments = std::nullopt, int type = 0,
                        OpenChatHandler onOpenChat = {}, QWidget *parent = nullptr);
    ~FriendInfo() override;

    const std::optional<QVariant> &userInfo() const { return m_arguments; }
    int srcFrom() const { return m_type; }

    // The record on screen (an empty record when the page has none).
    std::shared_ptr<AuthedInfo> displayedFriend() const;
    // Whether the friend sections show (decided by the argument's id).
    bool showsFriend() const { return m_showsFriend; }
    QStringList previewUrls() const { return m_previewUrls; }
    bool chatOpening() const { return m_chatOpening; }

    FNavBar *navBar() const { return m_navBar; }
    QPushButton *moreButton() const { return m_more; }
    NameBadge *nameBadge() const { return m_nameBadge; }
    QLabel *accountLabel() const { return m_account; }
    QWidget *sexIcon() const { return m_sex; }
    QPushButton *remarkRow() const { return m_remarkRow; }
    QPushButton *circleRow() const { return m_circleRow; }
    QWidget *previewRow() const { return m_previews; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *voiceButton() const { return m_voice; }
    QPushButton *addButton() const { return m_add; }
    QWidget *friendSection() const { return m_friendSection; }
    QWidget *strangerSection() const { return m_strangerSection; }

    // "发消息": opens the one-to-one conversation (ignored while one is being opened).
    void openChat();

signals:
    // The moments previews arrived (or their request ended without any).
    void previewsLoaded();

private:
    void initState();
    void rebuild();
    void rebuildPreviews();
    QString argumentUid() const;
    QCoro::Task<void> _loadCirclePreviewImages();
    QCoro::Task<void> openChatTask();
    QCoro::Task<void> voiceCall();
    QCoro::Task<void> addFriend();
    void openPage(QWidget *page);

    std::optional<QVariant> m_arguments;
    std::shared_ptr<AuthedInfo> m_argumentRecord;
    int m_type = 0;
    OpenChatHandler m_onOpenChat;
    bool m_initialised = false;
    bool m_chatOpening = false;
    bool m_showsFriend = false;
    QStringList m_previewUrls;

    FNavBar *m_navBar = nullptr;
    QPushButton *m_more = nullptr;
    QHBoxLayout *m_nameLine = nullptr;
    NameBadge *m_nameBadge = nullptr;
    QWidget *m_sex = nullptr;
    QLabel *m_account = nullptr;
    QWidget *m_friendSection = nullptr;
    QWidget *m_strangerSection = nullptr;
    QPushButton *m_remarkRow = nullptr;
    QPushButton *m_circleRow = nullptr;
    QWidget *m_previews = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_voice = nullptr;
    QPushButton *m_add = nullptr;
};
