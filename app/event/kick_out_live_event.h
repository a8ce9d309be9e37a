#pragma once

// The user was removed from a live room.
struct KickOutLiveEvent {};
