#include "app/views/chat/widget/chat_send_shortcut.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QWidget>

ChatSendShortcut::ChatSendShortcut(QWidget *input, std::function<void()> send, QObject *parent)
    : QObject(parent ? parent : input), m_input(input), m_send(std::move(send))
{
    m_input->installEventFilter(this);
}

bool ChatSendShortcut::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_input)
        return false;
    if (event->type() == QEvent::InputMethod) {
        // A pre-edit text is a composition in progress; a commit (or nothing) ends it.
        m_composing = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty();
        return false;
    }
    if (event->type() == QEvent::FocusOut)
        m_composing = false;
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // The keypad flag only says where the key is; it is not a modifier a person holds.
    const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
    if (held != Qt::ControlModifier || m_composing)
        return false;
    if (m_send)
        m_send();
    return true;
}
