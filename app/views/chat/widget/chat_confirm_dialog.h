#pragma once

#include <QString>

#include <functional>

#include "app/components/confirm_dialog.h"

class QLabel;

// A confirmation of the chat pages: the app's confirmation dialog with an optional title, where either
// button closes the dialog first and "确定" then runs the confirmed action (once).
class ChatConfirmDialog : public ConfirmDialog {
    Q_OBJECT
public:
    // An empty title shows none.
    ChatConfirmDialog(const QString &title, const QString &content, std::function<void()> onConfirm,
                      QWidget *parent = nullptr);

    QLabel *contentLabel() const { return messageLabel(); }

private:
    std::function<void()> m_onConfirm;
};
