#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "engine/binary_messenger.h"
#include "engine/engine_export.h"
#include "engine/method_call.h"
#include "engine/method_response.h"
#include "engine/method_result.h"

// A named channel on a BinaryMessenger using the standard method codec.
class ENGINE_EXPORT MethodChannel {
public:
    // `result` is taken by unique_ptr so a handler may keep it and answer later.
    using MethodCallHandler =
        std::function<void(const MethodCall &call, std::unique_ptr<MethodResult> result)>;
    using ResponseCallback = std::function<void(const MethodResponse &response)>;

    MethodChannel(BinaryMessenger *messenger, QString name);
    // Destroying a channel leaves the messenger's handler in place: a sender's channel object must not
    // unregister the receiver that shares its name. Clear the handler explicitly when its owner goes away.
    ~MethodChannel() = default;

    const QString &name() const { return m_name; }

    // A null handler removes it. A message that does not decode as a method call gets the empty reply and a
    // line "Unable to construct method call from message on channel <name>" on the standard error.
    void setMethodCallHandler(MethodCallHandler handler);

    // Sends a call; `callback` (optional) gets the decoded reply. A reply that cannot be decoded is reported
    // as the error "decode_error" with the reason as message.
    void invokeMethod(const std::string &method, const EncodableValue &arguments = {},
                      ResponseCallback callback = {});

private:
    QPointer<BinaryMessenger> m_messenger;
    QString m_name;
};
