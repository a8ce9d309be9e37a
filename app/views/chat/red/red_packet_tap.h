#pragma once

#include <QPointer>
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

class ChatRecord;
class QWidget;
struct RedPacketArguments;

// What a tap on a red packet in the chat does: mark it tapped in the open list, then open the detail
// page or the grab dialog as the service's status says.
namespace red_packet_tap {

enum class Outcome {
    none,   // no id, or the status query failed
    detail, // RedPacketDetailView
    grab,   // DialogGrabRed
};

// Where the two pages open; tests replace them. Null members: the standard pages (detail on the root
// navigator, the grab dialog with its short entry).
struct Openers {
    std::function<void(QWidget *context, const RedPacketArguments &arguments)> detail;
    std::function<void(QWidget *context, const RedPacketArguments &arguments)> grab;
};

// (`conversationId`, `chatType`) is the list the record is in (its text is changed there only); `selfId`
// the signed-in user's id.
QCoro::Task<Outcome> tap(QPointer<QWidget> context, ChatRecord record, QString conversationId, int chatType,
                         QString selfId, Openers openers = {});

} // namespace red_packet_tap
