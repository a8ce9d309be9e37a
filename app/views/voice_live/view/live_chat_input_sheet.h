#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/views/voice_live/view/chat_input_binding.h"

class QLabel;
class QPushButton;
class QToolButton;
class RenderEmojiWidget;
class SpecialTextField;

namespace voice_live {

class LiveController;

// The room's input sheet over a dimmed barrier: the field with the emoji toggle and the picture button, the
// send button, and while the controller's showEmoji is set the emoji panel. The text lives in the
// controller, so closing the sheet loses nothing. The live room shows it without the picture button, with
// the toggle and the send button on a bar under the field.
class LiveChatInputSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEmojiPanelHeight = 308;
    static constexpr int kBarHeight = 40;
    // Where the emoji toggle and the send button go: in the field's row (the meeting), or on a bar under the
    // field, the toggle at its left and the send button at its right (the live room).
    enum class Controls { inFieldRow, barBelow };
    // Where a picture comes from (the system's file dialog; tests put their own): none when cancelled.
    static inline std::function<QCoro::Task<std::optional<QString>>()> pickImage;

    // Covers `host` (its parent) and shows itself.
    LiveChatInputSheet(ChatInputBinding binding, QWidget *host, bool pictureButton,
                       Controls controls = Controls::inFieldRow);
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
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // The panel and the field's box in the app theme's colours, as the emoji panel under them.
    void paintInTheme();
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
