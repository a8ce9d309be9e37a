#pragma once

#include <optional>
#include <string>

#include "engine/binary_messenger.h"
#include "engine/encodable_value.h"
#include "engine/engine_export.h"

// The handler side's answer to one method call. Exactly one of success / error / notImplemented is sent;
// a result dropped without an answer sends "not implemented" so the caller is never left waiting.
class ENGINE_EXPORT MethodResult {
public:
    explicit MethodResult(BinaryReply reply);
    ~MethodResult();
    MethodResult(MethodResult &&other) noexcept;
    MethodResult &operator=(MethodResult &&other) noexcept;
    MethodResult(const MethodResult &) = delete;
    MethodResult &operator=(const MethodResult &) = delete;

    void success(const EncodableValue &value = {});
    void error(const std::string &code, const std::optional<std::string> &message = std::nullopt,
               const EncodableValue &details = {});
    void notImplemented();

    bool answered() const { return !m_reply; }

private:
    void send(const QByteArray &bytes);

    BinaryReply m_reply;
};
