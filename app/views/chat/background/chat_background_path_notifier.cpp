/*
 * Stores the background path and emits changed() only for a different one.
 */
#include "app/views/chat/background/chat_background_path_notifier.h"

void ChatBackgroundPathNotifier::setValue(std::optional<QString> value)
{
    if (value == m_value)
        return;
    m_value = std::move(value);
    emit changed();
}
