/*
 * Keeps the reason twice, as text and as the UTF-8 bytes that what() points into.
 */
#include "app/im/im_frame_error.h"

ImFrameError::ImFrameError(QString reason, std::source_location where)
    : TracedError(where), m_reason(std::move(reason)), m_what(m_reason.toUtf8())
{
}
