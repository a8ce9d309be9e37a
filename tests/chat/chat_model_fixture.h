#pragma once

#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "app/generated/toolkit_locale.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/json_util.h"
#include "app/views/chat/entity/chat_json_error.h"
#include "l10n/s.h"

// Shared helpers of the message-model tests. The harness resets the signed-in user and the catalogue
// before every test, so each test states the user and locale it needs.
namespace chat_model_test {

inline Json json(const char *text)
{
    return Json::parse(text);
}

// The record or body written back as compact JSON text: equal texts mean equal keys, order and values.
inline std::string text(const Json &value)
{
    return value.dump();
}

inline void signIn(const QString &userId)
{
    UserInfoVm::instance().patchCurrentUser([&userId](AuthedInfo &user) { user.user_uid = userId; });
}

inline S *useSimplifiedChinese()
{
    return S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
}

inline S *useTraditionalChinese()
{
    return S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("TW")});
}

// The reason when `read` throws the chat read error; none when it reads.
inline std::optional<QString> readError(const std::function<void()> &read)
{
    try {
        read();
    } catch (const ChatJsonError &e) {
        return e.reason();
    }
    return std::nullopt;
}

} // namespace chat_model_test
