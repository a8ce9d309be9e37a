/*
 * Sends microphone and loudspeaker frames to an audio processing module inside the media client,
 * each as one request made through FfiClient. make() creates the module and keeps the handle that
 * both processing calls name, and the destructor gives that handle back. Requests carry the
 * address of the samples rather than the samples, so a buffer must stay valid until request()
 * returns.
 */
#include "plugins/media_ffi/ffi_audio_processing.h"

#include <vector>

#include "audio_frame.pb.h"
#include "ffi.pb.h"
#include "plugins/media_ffi/ffi_client.h"

namespace lk = livekit::proto;

std::unique_ptr<FfiAudioProcessing> FfiAudioProcessing::make(FfiClient *client, const Options &options)
{
    if (!client)
        return nullptr;
    lk::FfiRequest request;
    auto *apm = request.mutable_new_apm();
    apm->set_echo_canceller_enabled(options.echoCanceller);
    apm->set_gain_controller_enabled(options.gainController);
    apm->set_high_pass_filter_enabled(options.highPassFilter);
    apm->set_noise_suppression_enabled(options.noiseSuppression);
    lk::FfiResponse response;
    if (!client->request(request, &response) || !response.has_new_apm())
        return nullptr;
    const quint64 handle = response.new_apm().apm().handle().id();
    if (!handle)
        return nullptr;
    // Registered with the client first, since drop() ignores a handle it does not own; an owned
    // handle also keeps an idle host process from being stopped.
    client->own(handle);
    return std::unique_ptr<FfiAudioProcessing>(new FfiAudioProcessing(client, handle, options.echoCanceller));
}

FfiAudioProcessing::~FfiAudioProcessing()
{
    m_client->drop(m_handle);
}

bool FfiAudioProcessing::processCaptured(std::span<qint16> frame, const MediaAudioFormat &format)
{
    lk::FfiRequest request;
    auto *process = request.mutable_apm_process_stream();
    process->set_apm_handle(m_handle);
    // Writable memory is needed here: the processed samples replace the captured ones at this
    // address.
    process->set_data_ptr(quintptr(frame.data()));
    process->set_size(quint32(frame.size_bytes()));
    process->set_sample_rate(quint32(format.sampleRate));
    process->set_num_channels(quint32(format.channels));
    lk::FfiResponse response;
    return m_client->request(request, &response) && response.has_apm_process_stream() &&
           !response.apm_process_stream().has_error();
}

bool FfiAudioProcessing::processPlayed(std::span<const qint16> frame, const MediaAudioFormat &format)
{
    if (!m_echoCanceller)
        return true;
    // The client may write into the frame it analyses; what is played stays as it was.
    std::vector<qint16> copy(frame.begin(), frame.end());
    lk::FfiRequest request;
    auto *process = request.mutable_apm_process_reverse_stream();
    process->set_apm_handle(m_handle);
    process->set_data_ptr(quintptr(copy.data()));
    process->set_size(quint32(copy.size() * sizeof(qint16)));
    process->set_sample_rate(quint32(format.sampleRate));
    process->set_num_channels(quint32(format.channels));
    lk::FfiResponse response;
    // A client working through a host process fills in this answer itself without waiting, so true
    // there does not mean the canceller took the frame.
    return m_client->request(request, &response) && response.has_apm_process_reverse_stream() &&
           !response.apm_process_reverse_stream().has_error();
}
