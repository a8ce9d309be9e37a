#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <utility>

#include "app/utils/detached_task.h"

namespace voice_live {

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

// The binding of a room controller that keeps the chat draft and the emoji state and writes chat lines
// (chatDraft/setChatDraft, showEmoji/setShowEmoji, showToast, sendChatMessage, the changed() signal). Each
// call reaches the controller only while it lives; `sendLabel` names a send that fails in the background.
template <class Controller> ChatInputBinding bindChatInput(Controller *controller, const char *sendLabel)
{
    const QPointer<Controller> c(controller);
    ChatInputBinding b;
    b.owner = controller;
    b.draft = [c] { return c ? c->chatDraft() : QString(); };
    b.setDraft = [c](const QString &text) {
        if (c)
            c->setChatDraft(text);
    };
    b.showEmoji = [c] { return c && c->showEmoji(); };
    b.setShowEmoji = [c](bool show) {
        if (c)
            c->setShowEmoji(show);
    };
    b.toast = [c](const QString &text) {
        if (c)
            c->showToast(text);
    };
    b.sendText = [c, sendLabel](const QString &text) {
        if (c)
            startDetached(c->sendChatMessage(text), sendLabel);
    };
    b.watch = [c](QObject *receiver, std::function<void()> redraw) {
        if (c)
            QObject::connect(c, &Controller::changed, receiver, std::move(redraw));
    };
    return b;
}

} // namespace voice_live
