#pragma once

#include <QString>

class ChatRecord;

// The bodies of the chat cards a peer shares (a live room, a short drama, a circle). A card is read once,
// when its message is stored, and kept in the form a row shows: its record's keys only, every text clipped,
// any value the row cannot show dropped. The rows and the taps then read a few hundred bytes, however large
// the card that came in.
namespace chat_card_body {

// A text the row shows (titles, names, descriptions, tags): at most this many characters are kept (a row
// shows 15 of a title and two lines of a description).
inline constexpr int kTextChars = 200;
// An address (a cover picture): one longer than this is dropped, not cut.
inline constexpr int kAddressChars = 2048;
// A live room's code and number are ids: letters, digits, '-' and '_', at most this many.
inline constexpr int kRoomIdChars = 64;

// Whether `record` is one of the three cards.
bool isCard(const ChatRecord &record);

// Rewrites a card's text in its stored form (nothing for other messages): the record's own keys, texts
// clipped, non-text values in free-form keys dropped, a room code or number that is not an id dropped. A
// body that does not read as its record becomes empty, which the row shows as unreadable.
void settle(ChatRecord &record);

// A live room code or number as a card may carry it: 1 to kRoomIdChars letters, digits, '-' or '_'.
bool isRoomId(const QString &text);

} // namespace chat_card_body
