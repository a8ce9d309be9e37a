#pragma once

// Stops every voice message being played.
struct ChatVoicePauseEvent {};
