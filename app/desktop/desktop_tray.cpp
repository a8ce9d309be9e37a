#include "app/desktop/desktop_tray.h"

#include <QObject>

#include <algorithm>

#include "app/utils/app_state.h"
#include "app/views/message/session_vm.h"
#include "engine/encodable_value.h"
#include "engine/method_channel.h"
#include "engine/method_response.h"

struct DesktopTray::Published {
    std::optional<int> last;

    // A failed publication of `count` makes the next notification publish again; a newer count sent in the
    // meantime is kept, so a late failure of an old value cannot erase it.
    void forgetIfStill(int count)
    {
        if (last && *last == count)
            last.reset();
    }
};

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

DesktopTray::DesktopTray(UnreadSource source, BinaryMessenger *messenger)
    : m_source(std::move(source)), m_published(std::make_shared<Published>())
{
    if (!messenger)
        messenger = app_state::binaryMessenger();
    if (messenger)
        m_channel = std::make_unique<MethodChannel>(messenger, QString::fromLatin1(kChannelName));
    if (m_source.onChange)
        m_connection = m_source.onChange([this] { updateUnreadCount(); });
    updateUnreadCount();
}

DesktopTray::~DesktopTray()
{
    dispose();
}

std::optional<int> DesktopTray::lastPublished() const
{
    return m_published->last;
}

void DesktopTray::updateUnreadCount()
{
    if (m_disposed)
        return;
    const int count = std::max(0, m_source.total ? m_source.total() : 0);
    if (m_published->last && *m_published->last == count)
        return;
    m_published->last = count;
    publish(count);
}

void DesktopTray::publish(int count)
{
    if (!m_channel) {
        m_published->forgetIfStill(count);
        return;
    }
    std::weak_ptr<Published> published = m_published;
    m_channel->invokeMethod(kSetUnreadCount, EncodableValue(static_cast<int32_t>(count)),
                            [published, count](const MethodResponse &response) {
                                // The empty reply is what a channel without a handler on the host
                                // side answers.
                                if (response.isSuccess())
                                    return;
                                if (const auto state = published.lock())
                                    state->forgetIfStill(count);
                            });
}

void DesktopTray::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    QObject::disconnect(m_connection);
    // A forgotten (failed) value counts as not 0: the host may still show an old count.
    if (m_published->last != std::optional<int>(0)) {
        m_published->last = 0;
        publish(0);
    }
}
