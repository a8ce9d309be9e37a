#pragma once

// A meeting room or a video live room that is open. While any is held, no call rings or starts and the
// meeting entries refuse a second room. Each room controller holds its own, so one room ending never
// clears the flag another still needs (a live room closing while a meeting runs minimised).
//
// UI thread only. Moving hands the hold over; a moved-from token holds nothing.
class RoomPresence {
public:
    RoomPresence();
    ~RoomPresence();
    RoomPresence(RoomPresence &&other) noexcept;
    RoomPresence &operator=(RoomPresence &&other) noexcept;
    RoomPresence(const RoomPresence &) = delete;
    RoomPresence &operator=(const RoomPresence &) = delete;

    // Whether any room holds a token now.
    static bool held();
    static int count();

private:
    void release();

    bool m_holds = true;
    unsigned m_generation = 0;
};
