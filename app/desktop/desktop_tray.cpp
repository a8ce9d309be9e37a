#include "app/desktop/desktop_tray.h"

#include <QObject>

#include <algorithm>

#include "app/main.h"
#include "app/views/message/session_vm.h"
#include "engine/encodable_value.h"
#include "engine/method_channel.h"

DesktopTray::DesktopTray(SessionVm &sessionVm, BinaryMessenger *messenger) : m_sessionVm(sessionVm)
{
    if (!messenger)
        messenger = app_main::binaryMessenger();
    if (messenger)
        m_channel = std::make_unique<MethodChannel>(messenger, QString::fromLatin1(kChannelName));
    m_connection = QObject::connect(&m_sessionVm, &SessionVm::changed, [this] { publish(); });
    publish();
}

DesktopTray::~DesktopTray()
{
    dispose();
}

void DesktopTray::publish()
{
    const int count = std::max(0, m_sessionVm.totalFlagNum());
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
