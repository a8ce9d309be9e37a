#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class CachedNetworkImage;
class FloatingRoomWindow;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QListView;
class QScrollArea;
class QScrollBar;
class QToolButton;
class ScreenWakeLock;
class SpeakingAnimation;
class SvgaPlayerWidget;

namespace voice_live {
class LiveController;
class LiveChatInputSheet;
class ChatScroller;
struct AudienceDetailEntity;
struct MicInformation;
class LiveSeatCell;
class LiveAudienceStrip;
class GiftFlightLayer;

// The screen of a meeting room: a view of the running room controller, refreshed in place whenever it
// changes. Back to front: the background, the bar with the title and the room controls, the countdown and
// reconnect notes, the host, the seats, the audience strip, the chat area and the bottom bar with the
// microphone, the speaker and the close control. While it is up the display is kept awake. The user's back
// action minimises the meeting; the back arrow leaves it; closing it otherwise asks first.
class LiveAudioRoom : public QWidget {
    Q_OBJECT
public:
    // What the screen tells the desktop while it keeps the display on.
    static QString wakeLockReason();
    // The floating window's text while the meeting goes on minimised.
    static QString floatingText();

    LiveAudioRoom(bool isOwner, std::optional<QString> roomNo, QString roomCode, QWidget *parent = nullptr);
    ~LiveAudioRoom() override;

    // Whom the screen was opened for: the owner's screen, and the room it shows.
    bool isOwner() const { return m_isOwner; }
    const std::optional<QString> &roomNo() const { return m_roomNo; }
    const QString &roomCode() const { return m_roomCode; }

    // The meeting goes on in the floating window (over every page) and the screen leaves. Nothing without a
    // running room or a window to float over.
    void minimize();
    // The floating window's tap: the window goes and a new screen of the running meeting is pushed on the
    // root navigator. Nothing unless a meeting runs minimised.
    static void restore();
    // The floating window of the minimised meeting, if any.
    static FloatingRoomWindow *floatingWindow();

    // The more panel slid down from the top; null while closed.
    QWidget *morePanel() const { return m_morePanel.data(); }
    void openMorePanel();
    // The panel's two pictures: minimise, or ask to leave.
    void chooseMinimize();
    void chooseLeave();
    // Asks whether to leave (or, for the owner, to end) the meeting.
    void showLeaveDialog();

    QString title() const;
    QString backgroundUrl() const;
    QLabel *titleLabel() const { return m_title; }
    QLabel *countdownLabel() const { return m_countdown; }
    QLabel *reconnectLabel() const { return m_reconnect; }
    // The owner's face with its rings, null while the placeholder shows.
    SpeakingAnimation *hostAnimation() const;
    QLabel *hostPlaceholder() const { return m_hostPlaceholder; }
    QLabel *hostName() const { return m_hostName; }
    // Where the owner's face is, in global coordinates (gift flights start there).
    QPoint hostPosition() const;
    int seatCount() const;
    LiveSeatCell *seatCell(int index) const;
    // A tap on seat `index` (as the seat cell's own tap).
    void tapSeat(int index);
    LiveAudienceStrip *audienceStrip() const { return m_strip; }
    // The strip's tap: the audience list, with kicking for managers.
    void openAudienceList();
    // A tap on the host's face: the owner's person sheet, for everyone but the owner.
    void tapHost();
    // A tap on `region` of chat line `row`: the writer's page from the avatar, the picture viewer, or the
    // managers' moderation sheet from the bubble.
    void tapChatLine(int row, const QString &region);
    // The owner's settings glyph: the room settings sheet.
    void openSettings();
    QWidget *chatArea() const { return m_chatArea; }
    QWidget *inputPill() const { return m_input; }
    QWidget *emojiPicture() const { return m_emojiPicture; }
    QListView *chatList() const { return m_chatList; }
    // The input sheet while open.
    voice_live::LiveChatInputSheet *inputSheet() const;
    ChatScroller *chatScroller() const { return m_chatScroller; }
    QToolButton *backButton() const { return m_back; }
    QToolButton *settingsButton() const { return m_settings; }
    QToolButton *moreButton() const { return m_more; }
    QToolButton *micButton() const { return m_mic; }
    QToolButton *speakerButton() const { return m_speaker; }
    QToolButton *closeButton() const { return m_close; }
    // The gift layers over everything: the flights, and the effect player (shown while an effect plays,
    // across the screen's width, anchored at the bottom).
    GiftFlightLayer *giftFlightLayer() const { return m_flightLayer; }
    SvgaPlayerWidget *svgaPlayer() const { return m_svgaPlayer; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void buildGiftLayers();
    void refresh();
    void refreshHost();
    void refreshSeats();
    void followNavigator();
    void closeMorePanel();
    void leaveScreen();
    LiveController *controller() const;
    void buildChat();
    void openChatInput(bool emoji);
    void showInputSheet();

    bool m_isOwner;
    std::optional<QString> m_roomNo;
    QString m_roomCode;
    QPointer<LiveController> m_controller;
    std::unique_ptr<ScreenWakeLock> m_wakeLock;
    bool m_following = false;

    CachedNetworkImage *m_background = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_settings = nullptr;
    QToolButton *m_more = nullptr;
    QWidget *m_countdownPill = nullptr;
    QLabel *m_countdown = nullptr;
    QLabel *m_reconnect = nullptr;
    QWidget *m_hostBlock = nullptr;
    QPointer<SpeakingAnimation> m_hostRings;
    QString m_hostAvatarKey;
    QLabel *m_hostPlaceholder = nullptr;
    QLabel *m_hostName = nullptr;
    QWidget *m_seatGrid = nullptr;
    QGridLayout *m_seatLayout = nullptr;
    std::vector<LiveSeatCell *> m_seats;
    LiveAudienceStrip *m_strip = nullptr;
    QWidget *m_chatArea = nullptr;
    QWidget *m_input = nullptr;
    QWidget *m_emojiPicture = nullptr;
    QListView *m_chatList = nullptr;
    ChatScroller *m_chatScroller = nullptr;
    QPointer<voice_live::LiveChatInputSheet> m_inputSheet;
    QToolButton *m_mic = nullptr;
    QToolButton *m_speaker = nullptr;
    QToolButton *m_close = nullptr;
    QPointer<QWidget> m_morePanel;
    GiftFlightLayer *m_flightLayer = nullptr;
    SvgaPlayerWidget *m_svgaPlayer = nullptr;
};

// One seat: its face (the holder's avatar, or the free or locked seat, with the muted mark) inside the
// speaking rings, and its label below.
class LiveSeatCell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFace = 47;
    static constexpr int kHeight = 85;

    explicit LiveSeatCell(QWidget *parent = nullptr);

    // `hasRecord` false: the room record has not loaded, every seat is an empty one.
    void setSeat(const MicInformation &seat, bool hasRecord, const QString &borderColor);

    QString label() const;
    QColor labelColor() const;
    // "avatar:<uid>", "icon_mic_add" or "icon_mic_prohibit".
    QString face() const { return m_faceKey; }
    bool muteMarkShown() const;
    SpeakingAnimation *rings() const { return m_rings; }

signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *m_face = nullptr;
    QWidget *m_faceContent = nullptr;
    QString m_faceKey;
    QLabel *m_muteMark = nullptr;
    SpeakingAnimation *m_rings = nullptr;
    QLabel *m_label = nullptr;
};

// The audience: a row of small avatars (a blue ring for men, pink otherwise) and the head count.
class LiveAudienceStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAvatar = 22;

    explicit LiveAudienceStrip(QWidget *parent = nullptr);
    void setAudience(const std::vector<AudienceDetailEntity> &audience);

    QString countText() const;
    QLabel *countLabel() const;
    int avatarCount() const { return int(m_avatars.size()); }
    // The ring colour of avatar `index`.
    QColor ringColor(int index) const;
    // Scrolls the avatars sideways.
    QScrollBar *scrollBar() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QScrollArea *m_scroller = nullptr;
    QHBoxLayout *m_row = nullptr;
    QLabel *m_count = nullptr;
    QStringList m_ids;
    std::vector<QWidget *> m_avatars;
};

} // namespace voice_live
