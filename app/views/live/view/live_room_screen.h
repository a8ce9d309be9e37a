#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

class QLabel;
class QListView;
class QPushButton;
class QToolButton;
class VideoView;

namespace voice_live {
class LiveChatInputSheet;
class ChatScroller;
} // namespace voice_live

namespace live {

class LiveController;
class LiveChatModel;
class LiveGesture;
struct LiveChatEntity;

// A tap on a chat line of the live screen `context`: a room admin gets the sheet to ban or kick the writer,
// never on their own or the streamer's line. Answers whether it opened.
bool openLiveLineModeration(QWidget *context, LiveController *controller, const LiveChatEntity &line);

// The live room as its viewer sees it: the streamer's picture over the whole window, the host, likes and
// audience count above, the chat and the room's controls below; quick taps anywhere else send likes. It
// follows the controller's changed() and holds no state of the visit itself.
class LiveRoomScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChatAreaHeight = 300;
    static constexpr int kBarHeight = 44;
    static constexpr int kControl = 40;
    static constexpr int kAvatar = 32;

    LiveRoomScreen(LiveController *controller, bool hasShop, QWidget *parent = nullptr);

    LiveGesture *gesture() const { return m_gesture; }
    VideoView *video() const { return m_video; }
    QToolButton *backButton() const { return m_back; }
    QWidget *hostPill() const { return m_hostPill; }
    QWidget *hostAvatar() const { return m_avatar; }
    // The identity the avatar was drawn for.
    const QString &avatarIdentity() const { return m_avatarIdentity; }
    QLabel *hostNameLabel() const { return m_hostName; }
    QLabel *likesLabel() const { return m_likes; }
    QPushButton *followButton() const { return m_follow; }
    QPushButton *audiencePill() const { return m_audience; }
    QListView *chatList() const { return m_chat; }
    LiveChatModel *chatModel() const { return m_model; }
    QPushButton *inputPill() const { return m_input; }
    QToolButton *shopButton() const { return m_shop; }
    QToolButton *giftButton() const { return m_gift; }
    QToolButton *flipButton() const { return m_flip; }
    QToolButton *settingsButton() const { return m_settings; }
    QToolButton *endButton() const { return m_end; }
    QToolButton *shareButton() const { return m_share; }
    voice_live::LiveChatInputSheet *inputSheet() const;

    // The input pill: opens the chat's input sheet unless the viewer is banned.
    void showBottomInput();
    // The settings control's sheet, and the shop control's.
    void openSettings();
    void openShop();
    // A tap on the chat line at `row`.
    bool tapLine(int row);
    void refresh();

signals:
    // The controls whose sheets come with the room's audience and share.
    void audienceRequested();
    void shareRequested();
    void giftRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOut();
    void showHostAvatar(const QString &identity);

    QPointer<LiveController> m_controller;
    bool m_hasShop;
    LiveGesture *m_gesture = nullptr;
    QWidget *m_content = nullptr;
    VideoView *m_video = nullptr;
    QString m_videoFor;
    QWidget *m_top = nullptr;
    QToolButton *m_back = nullptr;
    QWidget *m_hostPill = nullptr;
    QWidget *m_avatar = nullptr;
    QString m_avatarIdentity;
    bool m_avatarShown = false;
    QLabel *m_hostName = nullptr;
    QLabel *m_likes = nullptr;
    QPushButton *m_follow = nullptr;
    QPushButton *m_audience = nullptr;
    QWidget *m_chatArea = nullptr;
    QListView *m_chat = nullptr;
    LiveChatModel *m_model = nullptr;
    voice_live::ChatScroller *m_scroller = nullptr;
    QPushButton *m_input = nullptr;
    QWidget *m_inputSpace = nullptr;
    QToolButton *m_shop = nullptr;
    QToolButton *m_gift = nullptr;
    QToolButton *m_flip = nullptr;
    QToolButton *m_settings = nullptr;
    QToolButton *m_end = nullptr;
    QToolButton *m_share = nullptr;
    QPointer<voice_live::LiveChatInputSheet> m_sheet;
};

} // namespace live
