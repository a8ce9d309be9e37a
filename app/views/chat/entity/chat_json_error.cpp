/*
 * Keeps the reason also as UTF-8 bytes, so what() can return memory the error owns.
 */
#include "app/views/chat/entity/chat_json_error.h"

ChatJsonError::ChatJsonError(QString reason, std::source_location where)
    : TracedError(where), m_reason(std::move(reason)), m_what(m_reason.toUtf8())
{
}
