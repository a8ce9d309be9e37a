#pragma once

#include <QByteArray>

#include <QString>

#include <qcoro/qcorotask.h>

#include <string>

#include "engine/services/media_room.h"

#include "ffi.pb.h"
#include "room.pb.h"

// Events in the form the media client's binary sends them, for the adapter's tests and benchmark. Handles
// are made up: the binary never saw them.
namespace ffi_events {

inline void setParticipant(livekit::proto::OwnedParticipant *owned, quint64 handle, const char *identity,
                           const char *name)
{
    owned->mutable_handle()->set_id(handle);
    auto *info = owned->mutable_info();
    info->set_identity(identity);
    info->set_name(name);
    info->set_sid(std::string("PA_") + identity);
}

inline void setPublication(livekit::proto::TrackPublicationInfo *info, const char *sid,
                           livekit::proto::TrackKind kind, livekit::proto::TrackSource source)
{
    info->set_sid(sid);
    info->set_kind(kind);
    info->set_source(source);
}

inline QByteArray bytesOf(const livekit::proto::FfiEvent &event)
{
    return QByteArray::fromStdString(event.SerializePartialAsString());
}

// The answer to the join `asyncId`: room `roomHandle`, this client "me" (handle roomHandle + 1).
inline livekit::proto::FfiEvent joinAnswer(quint64 asyncId, quint64 roomHandle)
{
    livekit::proto::FfiEvent answer;
    answer.mutable_connect()->set_async_id(asyncId);
    auto *result = answer.mutable_connect()->mutable_result();
    result->mutable_room()->mutable_handle()->set_id(roomHandle);
    setParticipant(result->mutable_local_participant(), roomHandle + 1, "me", "Me");
    return answer;
}

// A data packet from `sender` whose bytes lie at `payload` (they must outlive the event's delivery).
inline livekit::proto::FfiEvent dataPacket(quint64 roomHandle, quint64 bufferHandle, const char *sender,
                                           const char *topic, const QByteArray &payload, bool reliable)
{
    livekit::proto::FfiEvent event;
    event.mutable_room_event()->set_room_handle(roomHandle);
    auto *packet = event.mutable_room_event()->mutable_data_packet_received();
    packet->set_kind(reliable ? livekit::proto::KIND_RELIABLE : livekit::proto::KIND_LOSSY);
    packet->set_participant_identity(sender);
    packet->mutable_user()->set_topic(topic);
    packet->mutable_user()->mutable_data()->mutable_handle()->set_id(bufferHandle);
    packet->mutable_user()->mutable_data()->mutable_data()->set_data_ptr(quintptr(payload.constData()));
    packet->mutable_user()->mutable_data()->mutable_data()->set_data_len(quint64(payload.size()));
    return event;
}

// Joins `room` and sets `*joined` once it has; the caller delivers the join's answer meanwhile. (A coroutine
// of its own: a capturing lambda's coroutine would outlive the lambda it reads its captures from.)
inline QCoro::Task<void> joinAndMark(MediaRoom *room, QString url, QString token, bool *joined)
{
    co_await room->connect(std::move(url), std::move(token));
    *joined = true;
}

inline QCoro::Task<void> leaveAndMark(MediaRoom *room, bool *left)
{
    co_await room->disconnect();
    *left = true;
}

} // namespace ffi_events
