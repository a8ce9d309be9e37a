/*
 * Loads the stored chat bubble into one process-wide holder and tells listeners only when the id
 * differs from the held one.
 */
#include "app/views/bubble/bubble_notifier.h"

#include "app/utils/sp_util.h"
#include "engine/process_state.h"

BubbleNotifier &BubbleNotifier::instance()
{
    static BubbleNotifier *notifier = new BubbleNotifier;
    static const bool reset = process_state::registerReset("BubbleNotifier", [] { notifier->resetState(); });
    (void)reset;
    return *notifier;
}

QCoro::Task<void> BubbleNotifier::load()
{
    int stored = kNoBubble;
    try {
        auto reading = SpUtil::getAirBubbles(); // docs/coroutines.md
        stored = co_await std::move(reading);
    } catch (...) {
        // A throwing read ends here before m_bubble is touched, so nothing is emitted.
        co_return;
    }
    if (stored == m_bubble)
        co_return;
    m_bubble = stored;
    emit changed();
}
