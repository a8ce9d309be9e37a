#pragma once

#include <QWidget>

#include <functional>

#include "app/views/message/session_entity.h"

// Marks the part of the widget tree in which conversations open in the messages pane: the home
// shell wraps its content in one and handles `onOpen`.
class DesktopChatNavigation : public QWidget {
    Q_OBJECT
public:
    using OpenHandler = std::function<void(const SessionEntity &session)>;

    explicit DesktopChatNavigation(OpenHandler onOpen, QWidget *parent = nullptr);

    void setOnOpen(OpenHandler onOpen);
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }

    // Hands the conversation to the nearest DesktopChatNavigation above `context`. False, doing
    // nothing, when there is none, the conversation has no id, or its chat type is not one the
    // pane shows (0, 2, 3).
    static bool open(QWidget *context, const SessionEntity &session);
    // The router's detail-pane opener: a page that is a DesktopChatRoute with a conversation goes to
    // open(). True when the pane took the conversation (the page itself is then not used).
    static bool openPage(QWidget *context, QWidget *page);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    OpenHandler m_onOpen;
    QWidget *m_child = nullptr;
};
