#pragma once

#include <QString>

#include <functional>

#include "app/views/auth/widgets/dialog_card.h"

class QLabel;

// A confirmation of the chat pages: an optional title, the content, "取消" and "确定". Either button closes
// the dialog first; "确定" then runs the confirmed action (once).
class ChatConfirmDialog : public DialogCard {
    Q_OBJECT
public:
    // An empty title shows none.
    ChatConfirmDialog(const QString &title, const QString &content, std::function<void()> onConfirm,
                      QWidget *parent = nullptr);

    QLabel *contentLabel() const { return m_content; }

private:
    void close();

    QLabel *m_content = nullptr;
    std::function<void()> m_onConfirm;
};
