#pragma once

#include <QtGlobal>

#include <cstdint>
#include <span>

#include "audio_frame.pb.h"
#include "ffi.pb.h"

// Requests the adapter's tests send the media client's binary themselves: a plain microphone source and its
// frames, mono at 48 kHz.
namespace ffi_requests {

// A source without the binary's own processing, taking each frame as it is handed over (no queue).
inline livekit::proto::FfiRequest plainAudioSource()
{
    livekit::proto::FfiRequest request;
    auto *source = request.mutable_new_audio_source();
    source->set_type(livekit::proto::AUDIO_SOURCE_NATIVE);
    source->mutable_options()->set_echo_cancellation(false);
    source->mutable_options()->set_noise_suppression(false);
    source->mutable_options()->set_auto_gain_control(false);
    source->set_sample_rate(48000);
    source->set_num_channels(1);
    source->set_queue_size_ms(0);
    return request;
}

// `frame` for `source`; the binary reads the samples where they are, so they must outlive the request.
inline livekit::proto::FfiRequest monoCapture(quint64 source, quint64 asyncId, std::span<const qint16> frame)
{
    livekit::proto::FfiRequest request;
    auto *capture = request.mutable_capture_audio_frame();
    capture->set_source_handle(source);
    capture->set_request_async_id(asyncId);
    capture->mutable_buffer()->set_data_ptr(std::uint64_t(std::uintptr_t(frame.data())));
    capture->mutable_buffer()->set_num_channels(1);
    capture->mutable_buffer()->set_sample_rate(48000);
    capture->mutable_buffer()->set_samples_per_channel(std::uint32_t(frame.size()));
    return request;
}

} // namespace ffi_requests
