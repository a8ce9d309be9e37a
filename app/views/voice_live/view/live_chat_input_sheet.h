#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QToolButton;
class RenderEmojiWidget;
class SpecialTextField;

namespace voice_live {

class LiveController;

// What the input sheet needs of a room: the draft kept while the sheet is closed, the emoji panel's state,
// toasts and sending. `owner` is the room's controller: once it is gone the sheet does nothing;
// `watch(receiver, redraw)` runs `redraw` whenever the room changes, for as long as `receiver` lives.
struct ChatInputBinding {
    QPointer<QObject> owner;
    std::function<QString()> draft;
    std::function<void(const QString &)> setDraft;
    std::function<bool()> showEmoji;
    std::function<void(bool)> setShowEmoji;
    std::function<void(const QString &)> toast;
    std::function<void(const QString &)> sendText;
    // Empty for a room without pictures in its chat.
    std::function<void(const QString &url)> sendPicture;
    std::function<void(QObject *receiver, std::function<void()> redraw)> watch;
};

// The room's input sheet over a dimmed barrier: the field with the emoji toggle and the picture button, the
// send button, and while the controller's showEmoji is set the emoji panel. The text lives in the
// controller, so closing the sheet loses nothing. The live room shows it without the picture button.
class LiveChatInputSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEmojiPanelHeight = 308;
    // Where a picture comes from (the system's file dialog; tests put their own): none when cancelled.
    static inline std::function<QCoro::Task<std::optional<QString>>()> pickImage;

    // Covers `host` (its parent) and shows itself.
    LiveChatInputSheet(ChatInputBinding binding, QWidget *host, bool pictureButton);
    LiveChatInputSheet(LiveController *controller, QWidget *host, bool pictureButton = true);
    static ChatInputBinding bind(LiveController *controller);

    SpecialTextField *field() const { return m_field; }
    QToolButton *emojiToggle() const { return m_toggle; }
    QToolButton *pictureButton() const { return m_picture; }
    QPushButton *sendButton() const { return m_send; }
    RenderEmojiWidget *emojiPanel() const { return m_emoji; }

    // The send button: an empty text is refused with a toast, else it is sent and the sheet closes.
    void send();
    // The picture button; the sheet closes once the picture was uploaded and is being sent.
    QCoro::Task<void> sendPicture();
    void dismiss();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void follow();
    // Brings the panel up from the bottom edge, as long as page transitions take.
    void slideIn();

    bool live() const { return !m_binding.owner.isNull(); }
    bool emojiShown() const { return live() && m_binding.showEmoji(); }
    void setEmojiShown(bool show);

    ChatInputBinding m_binding;
    QWidget *m_panel = nullptr;
    SpecialTextField *m_field = nullptr;
    QToolButton *m_toggle = nullptr;
    QToolButton *m_picture = nullptr;
    QPushButton *m_send = nullptr;
    RenderEmojiWidget *m_emoji = nullptr;
};

} // namespace voice_live
