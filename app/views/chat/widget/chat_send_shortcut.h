#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Ctrl+Enter (main or keypad Enter) sends what the chat input holds, while Enter alone keeps breaking the
// line. Watches the input's key and input-method events; the input keeps the focus and gets every other
// event. While an input method composes (a pre-edit text shows), Enter belongs to the input method, so
// the shortcut sends nothing.
class ChatSendShortcut : public QObject {
    Q_OBJECT
public:
    ChatSendShortcut(QWidget *input, std::function<void()> send, QObject *parent = nullptr);

    bool isComposing() const { return m_composing; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_input;
    std::function<void()> m_send;
    bool m_composing = false;
};
