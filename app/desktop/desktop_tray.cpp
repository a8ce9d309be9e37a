#include "app/desktop/desktop_tray.h"

#include <QObject>

#include <algorithm>

#include "app/utils/app_state.h"
#include "app/views/message/session_vm.h"
#include "engine/encodable_value.h"
#include "engine/method_channel.h"

DesktopTray::UnreadSource DesktopTray::sessionUnread(SessionVm &sessionVm)
{
    SessionVm *vm = &sessionVm;
    return {[vm] { return vm->totalFlagNum(); },
            [vm](std::function<void()> changed) {
                return QObject::connect(vm, &SessionVm::changed, std::move(changed));
            }};
}

DesktopTray::DesktopTray(SessionVm &sessionVm, BinaryMessenger *messenger)
    : DesktopTray(sessionUnread(sessionVm), messenger)
{
}

DesktopTray::DesktopTray(UnreadSource source, BinaryMessenger *messenger) : m_source(std::move(source))
{
    if (!messenger)
        messenger = app_state::binaryMessenger();
    if (messenger)
        m_channel = std::make_unique<MethodChannel>(messenger, QString::fromLatin1(kChannelName));
    if (m_source.onChange)
        m_connection = m_source.onChange([this] { publish(); });
    publish();
}

DesktopTray::~DesktopTray()
{
    dispose();
}

void DesktopTray::publish()
{
    const int count = std::max(0, m_source.total ? m_source.total() : 0);
    if (m_lastPublished && *m_lastPublished == count)
        return;
    m_lastPublished = count;
    if (m_channel)
        m_channel->invokeMethod(kSetUnreadCount, EncodableValue(static_cast<int32_t>(count)));
}

void DesktopTray::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    QObject::disconnect(m_connection);
    if (m_lastPublished.value_or(0) != 0) {
        m_lastPublished = 0;
        if (m_channel)
            m_channel->invokeMethod(kSetUnreadCount, EncodableValue(static_cast<int32_t>(0)));
    }
}
