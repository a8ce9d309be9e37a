/*
 * Every started wait carries a generation number; later pokes, cancels and runs advance the
 * counter, so outdated timers do nothing.
 */
#include "app/utils/debouncer.h"

#include "app/utils/ui_clock.h"

Debouncer::Debouncer(std::chrono::milliseconds delay, std::function<void()> action, QObject *parent)
    : QObject(parent), m_delay(delay), m_action(std::move(action))
{
}

void Debouncer::poke()
{
    const quint64 generation = ++m_generation;
    m_pending = true;
    ui_clock::singleShot(m_delay, this, [this, generation] {
        if (generation == m_generation)
            flush();
    });
}

void Debouncer::flush()
{
    if (!m_pending)
        return;
    // Cleared before the action runs, so an action that pokes again keeps its new wait.
    m_pending = false;
    ++m_generation;
    if (m_action)
        m_action();
}

void Debouncer::cancel()
{
    m_pending = false;
    ++m_generation;
}
