#pragma once

#include <QString>

#include <cstdint>

// The IM frames of friend requests: asking someone (typeu 5) and answering a request (8 accept, 9
// refuse). All go to the service ("0") from the signed-in user's desktop session, each with a new
// version-1 fingerprint and without QoS; the bodies are JSON texts whose key order the service reads.
namespace friend_frames {

inline constexpr std::int64_t kRequest = 5;
inline constexpr std::int64_t kAccept = 8;
inline constexpr std::int64_t kRefuse = 9;

// {"localUserUid": own uid, "friendUserUid", "desc"}.
QString requestBody(const QString &friendUserUid, const QString &desc);
// {"srcUserUid": who asked, "localUserUid": own uid, "localUserNickName": own nickname}.
QString answerBody(const QString &srcUserUid);
// Answers whether the frame was written to an open IM connection (false with no connection at all).
bool send(std::int64_t typeu, const QString &dataContent);

} // namespace friend_frames
