#include "app/views/meeting/room_presence.h"

#include "engine/process_state.h"

namespace {

int &holders()
{
    static int n = 0;
    return n;
}

// Bumped by the reset, so a token from before it cannot release a hold taken after it.
unsigned &generation()
{
    static unsigned g = 0;
    return g;
}

// A test that ends with a room still open must not leave the next one unable to ring.
PROCESS_STATE_RESET("RoomPresence", [] {
    holders() = 0;
    ++generation();
});

} // namespace

RoomPresence::RoomPresence() : m_generation(generation())
{
    ++holders();
}

RoomPresence::~RoomPresence()
{
    release();
}

RoomPresence::RoomPresence(RoomPresence &&other) noexcept
    : m_holds(other.m_holds), m_generation(other.m_generation)
{
    other.m_holds = false;
}

RoomPresence &RoomPresence::operator=(RoomPresence &&other) noexcept
{
    if (this != &other) {
        release();
        m_holds = other.m_holds;
        m_generation = other.m_generation;
        other.m_holds = false;
    }
    return *this;
}

void RoomPresence::release()
{
    if (!m_holds)
        return;
    m_holds = false;
    if (m_generation == generation() && holders() > 0)
        --holders();
}

bool RoomPresence::held()
{
    return holders() > 0;
}

int RoomPresence::count()
{
    return holders();
}
