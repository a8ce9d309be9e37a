#include "app/im/notice/chat_message_event_listener.h"

#include <QDebug>
#include <QStringBuilder>

#include <exception>

#include "app/desktop/desktop_diagnostics.h"
#include "app/utils/private_output.h"

namespace {

QString textForLog(const std::optional<QString> &text)
{
    return text.value_or(QStringLiteral("null"));
}

} // namespace

OrderedHooks<ChatMessageEventListener::Processor> &ChatMessageEventListener::processors()
{
    static OrderedHooks<Processor> hooks("ChatMessageEventListener.processors");
    return hooks;
}

void ChatMessageEventListener::onMessageReceived(const std::optional<QString> &fingerprint,
                                                 const std::optional<QString> &sender,
                                                 const std::optional<QString> &dataContent,
                                                 std::optional<std::int64_t> typeu)
{
    // A line for every frame received. The content (texts, nicknames) goes to a debug build's output only:
    // a release build's standard error ends up in the desktop's journal.
    const QString kind = QStringView(u"[typeu=") % (typeu ? QString::number(*typeu) : QStringLiteral("null"));
    if (private_output::allowed()) {
        qDebug().noquote() << kind % QStringView(u"] IM通道收到来自对象") % textForLog(sender) %
                                  QStringView(u"的数据dataContent=") % textForLog(dataContent) %
                                  QStringView(u"，fingerPrintOfProtocal=") % textForLog(fingerprint);
    } else {
        qDebug().noquote() << kind % QStringView(u"] IM通道收到数据，fingerPrintOfProtocal=") %
                                  textForLog(fingerprint);
    }
    const Frame frame{fingerprint, sender, dataContent, typeu};
    try {
        processors().run(frame);
    } catch (...) {
        // Only the error's type and place are recorded: the reasons of the frame errors name keys and
        // kinds, and nothing of the content reaches the log.
        DesktopDiagnostics::instance().reportUncaughtError(std::current_exception(),
                                                           "ChatMessageEventListener.onMessageReceived");
    }
}
