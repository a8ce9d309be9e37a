#include <gtest/gtest.h>

#ifndef TELVI_NO_MEDIA_FFI

#include <vector>

#include "ffi.pb.h"
#include "engine/services/media_audio.h"
#include "plugins/media_ffi/ffi_audio_processing.h"
#include "plugins/media_ffi/ffi_client.h"
#include "tests/support/media_audio_fakes.h"

// The media client's audio processing, run on the real binary with made-up sound: what the loudspeaker plays
// and the microphone hears back is taken out; what it hears without that is kept.
namespace ffi_audio_processing_test {

constexpr MediaAudioFormat kFormat{48000, 1};

struct EchoCase {
    const char *name;
    bool echoCanceller;
    bool playedIsHeard; // the loudspeaker plays what the microphone hears; else it plays nothing
    double minRatio;    // of the last second's level out to in
    double maxRatio;
};

TEST(FfiAudioProcessing, WhatTheLoudspeakerPlaysIsTakenOutOfWhatTheMicrophoneHears)
{
    QString error;
    FfiClient *client = FfiClient::load(QStringLiteral(MEDIA_FFI_DATA_DIR), &error);
    ASSERT_NE(client, nullptr) << error.toStdString();
    const EchoCase cases[] = {
        {"the played sound heard back", true, true, 0, 0.1},
        {"nothing played", true, false, 0.5, 1.3},
        {"no echo canceller", false, true, 0.9, 1.1},
    };
    for (const EchoCase &row : cases) {
        SCOPED_TRACE(row.name);
        const int handlesBefore = client->openHandles();
        {
            FfiAudioProcessing::Options options;
            options.echoCanceller = row.echoCanceller;
            options.gainController = false;
            options.highPassFilter = false;
            options.noiseSuppression = false;
            const auto processing = FfiAudioProcessing::make(client, options);
            ASSERT_NE(processing, nullptr);
            EXPECT_EQ(client->openHandles(), handlesBefore + 1);
            NoiseFrames noise(kFormat, 0.3);
            const std::vector<qint16> silence(std::size_t(kFormat.samplesPer10Ms()), 0);
            std::vector<qint16> heard, out;
            // Four seconds; the last one is measured, after the canceller had time to learn.
            for (int i = 0; i < 400; ++i) {
                std::vector<qint16> frame = noise.next();
                ASSERT_TRUE(processing->processPlayed(row.playedIsHeard ? frame : silence, kFormat));
                const std::vector<qint16> before = frame;
                ASSERT_TRUE(processing->processCaptured(frame, kFormat));
                if (i >= 300) {
                    heard.insert(heard.end(), before.begin(), before.end());
                    out.insert(out.end(), frame.begin(), frame.end());
                }
            }
            const double ratio = media_audio::level(out) / media_audio::level(heard);
            EXPECT_GE(ratio, row.minRatio);
            EXPECT_LE(ratio, row.maxRatio);
        }
        EXPECT_EQ(client->openHandles(), handlesBefore);
    }
}

// What the loudspeaker plays goes to the client only for an echo canceller, the one part that uses it; the
// microphone's frames go for any part.
TEST(FfiAudioProcessing, ThePlayedSoundIsSentOnlyForAnEchoCanceller)
{
    QString error;
    FfiClient *client = FfiClient::load(QStringLiteral(MEDIA_FFI_DATA_DIR), &error);
    ASSERT_NE(client, nullptr) << error.toStdString();
    struct Case {
        const char *name;
        FfiAudioProcessing::Options options;
        int playedSent;
    };
    const Case cases[] = {
        {"echo canceller", {true, false, false, false}, 5},
        {"everything", {true, true, true, true}, 5},
        {"high-pass filter only", {false, false, true, false}, 0},
        {"gain and noise, no echo canceller", {false, true, false, true}, 0},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const auto processing = FfiAudioProcessing::make(client, row.options);
        ASSERT_NE(processing, nullptr);
        int played = 0, captured = 0;
        client->setAnswererForTest([&](const livekit::proto::FfiRequest &request, livekit::proto::FfiResponse *) {
            played += request.has_apm_process_reverse_stream();
            captured += request.has_apm_process_stream();
            return false;
        });
        NoiseFrames noise(kFormat, 0.3);
        for (int i = 0; i < 5; ++i) {
            std::vector<qint16> frame = noise.next();
            EXPECT_TRUE(processing->processPlayed(frame, kFormat));
            EXPECT_TRUE(processing->processCaptured(frame, kFormat));
        }
        client->setAnswererForTest({});
        EXPECT_EQ(played, row.playedSent);
        EXPECT_EQ(captured, 5);
    }
}

} // namespace ffi_audio_processing_test

#endif
