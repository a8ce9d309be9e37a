#pragma once

#include <QWidget>

#include "app/views/chat/red/red_packet_detail_view.h"

// The dialog that claims a red packet. It stands in until the wallet is built: it shows the sender and the
// greeting, says that packets are claimed in the app, and keeps its arguments.
class DialogGrabRed : public QWidget {
    Q_OBJECT
public:
    // The entry animation of the dialog.
    static constexpr int kEntryMs = 100;

    explicit DialogGrabRed(RedPacketArguments arguments, QWidget *parent = nullptr);
    const RedPacketArguments &arguments() const { return m_arguments; }

private:
    RedPacketArguments m_arguments;
};
