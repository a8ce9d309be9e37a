#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "app/views/chat/red/red_packet_detail_view.h"

class QLabel;
class QPushButton;

// The dialog of a tapped red packet: the sender, and in the middle the greeting of a packet that can be
// opened, or why it cannot ("手慢了,红包派完了", "红包已过期"). An open packet offers the open button,
// which stops at the desktop payment gate; a taken or expired one leads to its detail page.
class DialogGrabRed : public QWidget {
    Q_OBJECT
public:
    // The entry animation of the dialog.
    static constexpr int kEntryMs = 100;
    static constexpr int kPanelWidth = 300;
    static constexpr int kPanelHeight = 476;
    static constexpr int kOpenSide = 87;
    static constexpr const char *kBackground = ":/assets/images/chat/icon_grab_red_bg.png";
    static constexpr const char *kOpenButton = ":/assets/images/chat/icon_open_red.png";

    explicit DialogGrabRed(RedPacketArguments arguments, QWidget *parent = nullptr);
    const RedPacketArguments &arguments() const { return m_arguments; }

    // 0 can be opened, 1 all taken, 2 expired.
    int status() const { return m_status; }
    QString packetId() const { return m_id; }
    QLabel *senderLabel() const { return m_sender; }
    QLabel *middleLabel() const { return m_middle; }
    // The open button for status 0, else nullptr.
    QPushButton *openButton() const { return m_open; }
    // "查看领取详情" for status 1 or 2, else nullptr.
    QPushButton *detailButton() const { return m_detail; }

    // The open button: the payment gate first, which on the desktop ends the tap with its prompt.
    void onOpen();
    // Behind the gate: claims the packet; a success replaces the dialog by the detail page.
    QCoro::Task<void> grab();
    // Puts the detail page of the packet in the dialog's place.
    void showDetail();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RedPacketArguments m_arguments;
    QString m_id;
    int m_status = 0;
    QLabel *m_sender = nullptr;
    QLabel *m_middle = nullptr;
    QPushButton *m_open = nullptr;
    QPushButton *m_detail = nullptr;
};
