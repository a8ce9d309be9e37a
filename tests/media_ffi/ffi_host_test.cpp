// The media host: what crosses to it by address is copied and pointed at again on the other side, its
// messages are read whole, and the process it runs in starts when the client needs it, ends when nothing uses
// it, and, when it dies, takes only its own rooms along.
#include <gtest/gtest.h>

#ifndef TELVI_NO_MEDIA_FFI

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "audio_frame.pb.h"
#include "ffi.pb.h"
#include "room.pb.h"
#include "video_frame.pb.h"
#include "plugins/media_ffi/ffi_audio_processing.h"
#include "plugins/media_ffi/ffi_client.h"
#include "plugins/media_ffi/ffi_host_link.h"
#include "plugins/media_ffi/ffi_log_lines.h"
#include "plugins/media_ffi/ffi_wire.h"
#include "tests/support/ffi_request_builder.h"
#include "tests/support/wait_until.h"

namespace lk = livekit::proto;

namespace ffi_host_test {

std::uint64_t addressOf(const void *bytes)
{
    return std::uint64_t(std::uintptr_t(bytes));
}

std::string bytesOfLength(std::size_t length)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = char(i * 7 + 3);
    return bytes;
}

struct RequestCase {
    const char *name;
    // Fills the request to point at `bytes`, saying it holds `length` bytes.
    std::function<void(lk::FfiRequest &, const std::string &bytes, std::uint64_t length)> fill;
    std::size_t length;
};

const RequestCase kRequestCases[] = {
    {"a microphone's frame: 480 samples of 2 channels",
     [](lk::FfiRequest &r, const std::string &b, std::uint64_t length) {
         auto *buffer = r.mutable_capture_audio_frame()->mutable_buffer();
         buffer->set_data_ptr(addressOf(b.data()));
         buffer->set_num_channels(2);
         buffer->set_sample_rate(48000);
         buffer->set_samples_per_channel(std::uint32_t(length / 4));
     },
     480 * 2 * 2},
    {"a camera's picture: 64x4 RGBA with a padded line",
     [](lk::FfiRequest &r, const std::string &b, std::uint64_t length) {
         auto *buffer = r.mutable_capture_video_frame()->mutable_buffer();
         buffer->set_type(lk::RGBA);
         buffer->set_width(64);
         buffer->set_stride(64 * 4 + 16);
         buffer->set_height(std::uint32_t(length / (64 * 4 + 16)));
         buffer->set_data_ptr(addressOf(b.data()));
     },
     (64 * 4 + 16) * 4},
    {"a data packet",
     [](lk::FfiRequest &r, const std::string &b, std::uint64_t length) {
         r.mutable_publish_data()->set_data_ptr(addressOf(b.data()));
         r.mutable_publish_data()->set_data_len(length);
     },
     1000},
    {"samples to process",
     [](lk::FfiRequest &r, const std::string &b, std::uint64_t length) {
         r.mutable_apm_process_stream()->set_data_ptr(addressOf(b.data()));
         r.mutable_apm_process_stream()->set_size(std::uint32_t(length));
     },
     960},
    {"played samples for the echo canceller",
     [](lk::FfiRequest &r, const std::string &b, std::uint64_t length) {
         r.mutable_apm_process_reverse_stream()->set_data_ptr(addressOf(b.data()));
         r.mutable_apm_process_reverse_stream()->set_size(std::uint32_t(length));
     },
     960},
};

// What a request points at goes as a payload and comes out pointed at the receiver's copy; a payload of
// another size than the request names is refused (the receiver would read past it or leave bytes out).
TEST(FfiWireTest, ARequestsBytesCrossAsAPayloadOfExactlyTheirSize)
{
    for (const RequestCase &row : kRequestCases) {
        SCOPED_TRACE(row.name);
        const std::string sent = bytesOfLength(row.length);
        lk::FfiRequest request;
        row.fill(request, sent, row.length);
        std::string payload;
        ASSERT_TRUE(ffi_wire::copyRequestPayload(request, &payload));
        EXPECT_EQ(payload, sent);

        std::string wire;
        ASSERT_TRUE(request.SerializePartialToString(&wire));
        lk::FfiRequest received;
        ASSERT_TRUE(received.ParsePartialFromString(wire));
        std::string copy = payload;
        ASSERT_TRUE(ffi_wire::pointRequestAt(received, copy));
        // Read back through the receiver's address: the same bytes, from the receiver's copy.
        std::string reread;
        ASSERT_TRUE(ffi_wire::copyRequestPayload(received, &reread));
        EXPECT_EQ(reread, sent);
        EXPECT_NE(received.SerializePartialAsString(), wire); // the address changed

        std::string shorter = payload.substr(0, payload.size() - 2);
        lk::FfiRequest again;
        ASSERT_TRUE(again.ParsePartialFromString(wire));
        EXPECT_FALSE(ffi_wire::pointRequestAt(again, shorter));
    }
}

TEST(FfiWireTest, ImplausibleSizesAreNotCopied)
{
    const std::string small = bytesOfLength(16);
    struct Case {
        const char *name;
        std::function<void(lk::FfiRequest &)> fill;
    };
    const Case cases[] = {
        {"more samples than any frame", [&](lk::FfiRequest &r) {
             auto *buffer = r.mutable_capture_audio_frame()->mutable_buffer();
             buffer->set_data_ptr(addressOf(small.data()));
             buffer->set_num_channels(2);
             buffer->set_samples_per_channel(0xFFFFFFFF);
         }},
        {"a line shorter than its pixels", [&](lk::FfiRequest &r) {
             auto *buffer = r.mutable_capture_video_frame()->mutable_buffer();
             buffer->set_type(lk::RGBA);
             buffer->set_width(64);
             buffer->set_stride(64);
             buffer->set_height(2);
             buffer->set_data_ptr(addressOf(small.data()));
         }},
        {"a picture of another layout", [&](lk::FfiRequest &r) {
             auto *buffer = r.mutable_capture_video_frame()->mutable_buffer();
             buffer->set_type(lk::I420);
             buffer->set_width(4);
             buffer->set_height(4);
             buffer->set_data_ptr(addressOf(small.data()));
         }},
        {"bytes at no address", [&](lk::FfiRequest &r) {
             r.mutable_publish_data()->set_data_ptr(0);
             r.mutable_publish_data()->set_data_len(10);
         }},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        lk::FfiRequest request;
        row.fill(request);
        std::string payload = "left";
        EXPECT_FALSE(ffi_wire::copyRequestPayload(request, &payload));
        EXPECT_TRUE(payload.empty());
    }
}

struct EventCase {
    const char *name;
    // Fills the event to point at `bytes` with the buffer's handle `handle`.
    std::function<void(lk::FfiEvent &, const std::string &bytes, std::uint64_t handle)> fill;
    std::size_t length;
    // The event's address and handle, after the move.
    std::function<std::uint64_t(const lk::FfiEvent &)> address;
    std::function<std::uint64_t(const lk::FfiEvent &)> handle;
    bool carriesBytes;
};

const EventCase kEventCases[] = {
    {"a received audio frame",
     [](lk::FfiEvent &e, const std::string &b, std::uint64_t handle) {
         auto *frame = e.mutable_audio_stream_event()->mutable_frame_received()->mutable_frame();
         frame->mutable_handle()->set_id(handle);
         frame->mutable_info()->set_data_ptr(addressOf(b.data()));
         frame->mutable_info()->set_num_channels(1);
         frame->mutable_info()->set_sample_rate(48000);
         frame->mutable_info()->set_samples_per_channel(960);
     },
     960 * 2, [](const lk::FfiEvent &e) { return e.audio_stream_event().frame_received().frame().info().data_ptr(); },
     [](const lk::FfiEvent &e) { return e.audio_stream_event().frame_received().frame().handle().id(); }, true},
    {"a received RGBA picture",
     [](lk::FfiEvent &e, const std::string &b, std::uint64_t handle) {
         auto *buffer = e.mutable_video_stream_event()->mutable_frame_received()->mutable_buffer();
         buffer->mutable_handle()->set_id(handle);
         buffer->mutable_info()->set_type(lk::RGBA);
         buffer->mutable_info()->set_width(8);
         buffer->mutable_info()->set_height(8);
         buffer->mutable_info()->set_stride(32);
         buffer->mutable_info()->set_data_ptr(addressOf(b.data()));
     },
     32 * 8, [](const lk::FfiEvent &e) { return e.video_stream_event().frame_received().buffer().info().data_ptr(); },
     [](const lk::FfiEvent &e) { return e.video_stream_event().frame_received().buffer().handle().id(); }, true},
    {"a received picture of another layout (dropped)",
     [](lk::FfiEvent &e, const std::string &b, std::uint64_t handle) {
         auto *buffer = e.mutable_video_stream_event()->mutable_frame_received()->mutable_buffer();
         buffer->mutable_handle()->set_id(handle);
         buffer->mutable_info()->set_type(lk::I420);
         buffer->mutable_info()->set_width(8);
         buffer->mutable_info()->set_height(8);
         buffer->mutable_info()->set_data_ptr(addressOf(b.data()));
     },
     96, [](const lk::FfiEvent &e) { return e.video_stream_event().frame_received().buffer().info().data_ptr(); },
     [](const lk::FfiEvent &e) { return e.video_stream_event().frame_received().buffer().handle().id(); }, false},
    {"a received data packet",
     [](lk::FfiEvent &e, const std::string &b, std::uint64_t handle) {
         auto *owned = e.mutable_room_event()->mutable_data_packet_received()->mutable_user()->mutable_data();
         owned->mutable_handle()->set_id(handle);
         owned->mutable_data()->set_data_ptr(addressOf(b.data()));
         owned->mutable_data()->set_data_len(b.size());
     },
     300,
     [](const lk::FfiEvent &e) {
         return e.room_event().data_packet_received().user().data().data().data_ptr();
     },
     [](const lk::FfiEvent &e) { return e.room_event().data_packet_received().user().data().handle().id(); },
     true},
};

std::vector<std::uint64_t> g_dropped;
bool recordDrop(std::uint64_t handle)
{
    g_dropped.push_back(handle);
    return true;
}

// The host copies what a received buffer holds, gives the buffer back to the binary at once and sends the
// copy; the client points the event at its copy. A payload shorter than the event says leaves no address to
// read past.
TEST(FfiWireTest, AReceivedBufferCrossesAsACopyAndItsHandleIsGivenBackAtOnce)
{
    for (const EventCase &row : kEventCases) {
        SCOPED_TRACE(row.name);
        g_dropped.clear();
        const std::string held = bytesOfLength(row.length);
        lk::FfiEvent event;
        row.fill(event, held, 4242);
        std::string payload;
        ASSERT_TRUE(ffi_wire::detachEventPayload(event, &payload, recordDrop));
        EXPECT_EQ(g_dropped, std::vector<std::uint64_t>({4242}));
        EXPECT_EQ(row.handle(event), 0u);
        EXPECT_EQ(row.address(event), 0u);
        EXPECT_EQ(payload, row.carriesBytes ? held : std::string());

        lk::FfiEvent received;
        ASSERT_TRUE(received.ParsePartialFromString(event.SerializePartialAsString()));
        EXPECT_EQ(ffi_wire::pointEventAt(received, payload), row.carriesBytes);
        if (row.carriesBytes) {
            ASSERT_EQ(row.address(received), addressOf(payload.data()));
            EXPECT_EQ(std::memcmp(reinterpret_cast<const void *>(std::uintptr_t(row.address(received))),
                                  held.data(), held.size()),
                      0);
            lk::FfiEvent cut;
            ASSERT_TRUE(cut.ParsePartialFromString(event.SerializePartialAsString()));
            EXPECT_FALSE(ffi_wire::pointEventAt(cut, payload.substr(0, payload.size() / 2)));
            EXPECT_EQ(row.address(cut), 0u);
        } else {
            EXPECT_EQ(row.address(received), 0u);
        }
    }
    lk::FfiEvent other;
    other.mutable_room_event()->set_room_handle(1);
    std::string payload;
    EXPECT_FALSE(ffi_wire::detachEventPayload(other, &payload, recordDrop));
}

TEST(FfiWireTest, OnlyWholeMessagesAreTakenAndAnOversizedHeaderEndsTheLink)
{
    const std::string first = ffi_wire::frame(ffi_wire::Kind::event, 0, "proto-1", "abc", 3);
    const std::string second = ffi_wire::frame(ffi_wire::Kind::response, 77, "p2", nullptr, 0);
    const std::string both = first + second;
    ffi_wire::Message message;
    std::size_t used = 0;
    for (std::size_t cut = 0; cut < first.size(); ++cut)
        ASSERT_EQ(ffi_wire::take(both.substr(0, cut), 0, &used, &message), ffi_wire::Taken::partial) << cut;
    ASSERT_EQ(ffi_wire::take(both, 0, &used, &message), ffi_wire::Taken::message);
    EXPECT_EQ(used, first.size());
    EXPECT_EQ(message.kind, ffi_wire::Kind::event);
    EXPECT_EQ(message.proto, "proto-1");
    EXPECT_EQ(message.payload, "abc");
    ASSERT_EQ(ffi_wire::take(both, used, &used, &message), ffi_wire::Taken::message);
    EXPECT_EQ(message.kind, ffi_wire::Kind::response);
    EXPECT_EQ(message.value, 77u);
    EXPECT_EQ(message.proto, "p2");

    ffi_wire::Header huge;
    huge.kind = std::uint32_t(ffi_wire::Kind::event);
    huge.payloadLength = ffi_wire::kMaxPayload + 1;
    const std::string oversized(reinterpret_cast<const char *>(&huge), sizeof huge);
    EXPECT_EQ(ffi_wire::take(oversized, 0, &used, &message), ffi_wire::Taken::invalid);
}

QString hostProgram()
{
    return QDir(QStringLiteral(MEDIA_FFI_DATA_DIR)).filePath(QStringLiteral("telvi_media_host"));
}

bool processGone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

std::string newApmRequest()
{
    lk::FfiRequest request;
    request.mutable_new_apm()->set_echo_canceller_enabled(false);
    request.mutable_new_apm()->set_gain_controller_enabled(false);
    request.mutable_new_apm()->set_high_pass_filter_enabled(false);
    request.mutable_new_apm()->set_noise_suppression_enabled(false);
    return request.SerializePartialAsString();
}

// Of the binary's log records only warnings and errors go to the client (the only ones it shows); a log event
// with none left is not sent, and no other event is touched.
TEST(FfiWireTest, OnlyTheLogRecordsTheClientShowsGoOn)
{
    struct Case {
        const char *name;
        std::vector<lk::LogLevel> levels;
        bool goesOn;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"debug only", {lk::LOG_DEBUG, lk::LOG_TRACE}, false, {}},
        {"info only", {lk::LOG_INFO}, false, {}},
        {"mixed", {lk::LOG_DEBUG, lk::LOG_WARN, lk::LOG_INFO, lk::LOG_ERROR, lk::LOG_TRACE}, true, {"1", "3"}},
        {"warnings and errors", {lk::LOG_ERROR, lk::LOG_WARN}, true, {"0", "1"}},
        {"an empty batch", {}, false, {}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        lk::FfiEvent event;
        auto *logs = event.mutable_logs();
        for (std::size_t i = 0; i < row.levels.size(); ++i) {
            auto *record = logs->add_records();
            record->set_level(row.levels[i]);
            record->set_target("t");
            record->set_message(std::to_string(i));
        }
        EXPECT_EQ(ffi_wire::keepShownRecords(event), row.goesOn);
        std::vector<std::string> kept;
        for (const auto &record : event.logs().records())
            kept.push_back(record.message());
        EXPECT_EQ(kept, row.kept);
    }
    lk::FfiEvent other;
    other.mutable_room_event()->set_room_handle(7);
    EXPECT_TRUE(ffi_wire::keepShownRecords(other));
    EXPECT_EQ(other.room_event().room_handle(), 7u);
}

// The binary's standard error as records: the logger's lines give level, target and message; other lines are
// messages at the level of the record before them.
TEST(FfiLogLinesTest, EachLineIsARecordWithTheLevelItsLoggerGaveIt)
{
    struct Case {
        const char *name;
        lk::LogLevel previous;
        const char *line;
        lk::LogLevel level;
        const char *target;
        const char *message;
    };
    const Case cases[] = {
        {"warning", lk::LOG_INFO, "[2026-12-18T10:20:00Z WARN  livekit::room] could not connect", lk::LOG_WARN,
         "livekit::room", "could not connect"},
        {"error", lk::LOG_WARN, "[2026-12-18T10:20:00Z ERROR libwebrtc] a b  c", lk::LOG_ERROR, "libwebrtc",
         "a b  c"},
        {"without the time", lk::LOG_WARN, "[DEBUG livekit] x", lk::LOG_DEBUG, "livekit", "x"},
        {"without the target", lk::LOG_WARN, "[2026-12-18T10:20:00Z TRACE] y", lk::LOG_TRACE, "", "y"},
        {"a record's further line", lk::LOG_ERROR, "    0: frame", lk::LOG_ERROR, "", "    0: frame"},
        {"a bracket that is no record", lk::LOG_WARN, "[not a level here] z", lk::LOG_WARN, "",
         "[not a level here] z"},
        {"an unclosed bracket", lk::LOG_INFO, "[2026 WARN livekit", lk::LOG_INFO, "", "[2026 WARN livekit"},
        {"a level as the third word", lk::LOG_WARN, "[a b ERROR] m", lk::LOG_WARN, "", "[a b ERROR] m"},
        {"lower case is no level", lk::LOG_WARN, "[2026 error x] m", lk::LOG_WARN, "", "[2026 error x] m"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const lk::LogRecord record = ffi_log::recordOf(row.line, row.previous);
        EXPECT_EQ(record.level(), row.level);
        EXPECT_EQ(record.target(), row.target);
        EXPECT_EQ(record.message(), row.message);
    }
}

// Lines come in pieces as they are read: a record is made only of a whole line, a further line takes the level
// of the record before it, empty lines are none, and a line too long is cut without losing the next one.
TEST(FfiLogLinesTest, RecordsAreMadeOfWholeLinesAndAnOverlongLineIsCut)
{
    ffi_log::LineReader lines;
    EXPECT_EQ(lines.take().records_size(), 0);
    lines.add("first line before any record\n[2026-12-18T10:20:00Z ERR");
    lines.add("OR livekit::room] failed: he");
    lk::LogBatch batch = lines.take();
    ASSERT_EQ(batch.records_size(), 1);
    EXPECT_EQ(batch.records(0).level(), lk::LOG_WARN);
    EXPECT_EQ(batch.records(0).message(), "first line before any record");
    lines.add("llo\r\n\n  caused by: refused\n[2026");
    batch = lines.take();
    ASSERT_EQ(batch.records_size(), 2);
    EXPECT_EQ(batch.records(0).level(), lk::LOG_ERROR);
    EXPECT_EQ(batch.records(0).target(), "livekit::room");
    EXPECT_EQ(batch.records(0).message(), "failed: hello");
    EXPECT_EQ(batch.records(1).level(), lk::LOG_ERROR);
    EXPECT_EQ(batch.records(1).message(), "  caused by: refused");
    EXPECT_EQ(lines.take().records_size(), 0);

    lines.add("-12-18T10:20:00Z INFO x] ");
    lines.add(std::string(3 * ffi_log::kMostLineBytes, 'a'));
    lines.add("b\n[2026-12-18T10:20:00Z WARN y] after\n");
    batch = lines.take();
    ASSERT_EQ(batch.records_size(), 2);
    EXPECT_EQ(batch.records(0).level(), lk::LOG_INFO);
    const std::string &cut = batch.records(0).message();
    EXPECT_LT(cut.size(), ffi_log::kMostLineBytes);
    EXPECT_EQ(cut.find('b'), std::string::npos);
    EXPECT_EQ(cut.find_first_not_of('a'), std::string::npos);
    EXPECT_EQ(batch.records(1).level(), lk::LOG_WARN);
    EXPECT_EQ(batch.records(1).message(), "after");
}

// What is written to the host's standard error is relayed until the writer has gone, its last line also when it
// did not end: nothing written is lost, and the relay ends with the writing.
TEST(FfiLogLinesTest, EverythingWrittenIsRelayedUntilTheWriterHasGone)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string written = "[2026-12-18T10:20:00Z WARN  livekit::room] one\n"
                                "[2026-12-18T10:20:01Z ERROR livekit] two\n  caused by: three\n"
                                "panicked at four";
    ASSERT_EQ(::write(ends[1], written.data(), written.size()), ssize_t(written.size()));
    ::close(ends[1]);
    std::vector<lk::LogRecord> records;
    int batches = 0;
    ffi_log::relayLines(ends[0], [&](lk::LogBatch batch) {
        ++batches;
        EXPECT_GT(batch.records_size(), 0);
        records.insert(records.end(), batch.records().begin(), batch.records().end());
    });
    ::close(ends[0]);
    EXPECT_GE(batches, 1);
    const std::pair<lk::LogLevel, const char *> expected[] = {
        {lk::LOG_WARN, "one"}, {lk::LOG_ERROR, "two"}, {lk::LOG_ERROR, "  caused by: three"},
        {lk::LOG_ERROR, "panicked at four"}};
    ASSERT_EQ(records.size(), std::size(expected));
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].level(), expected[i].first) << i;
        EXPECT_EQ(records[i].message(), expected[i].second) << i;
    }
}

// A folder without the binary: the host says why it cannot serve, and is gone.
TEST(FfiHostLinkTest, AHostThatCannotLoadTheBinarySaysWhyAndIsReaped)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    std::string error;
    const auto link = FfiHostLink::start(hostProgram().toStdString(), empty.path().toStdString(),
                                         std::chrono::seconds(20), [](std::string, std::string) {}, &error);
    EXPECT_EQ(link, nullptr);
    EXPECT_NE(error.find("cannot load"), std::string::npos) << error;
    EXPECT_NE(error.find(empty.path().toStdString()), std::string::npos) << error;
}

// Events that come in the same read as a request's answer reach the sink with the answer, not only when the
// host next says something: a room's first events come right behind the answer that lets them go, and a host
// that then says nothing would hold them back for good. A stand-in host answers the first request and sends an
// event in one write, then only waits for the link to end.
TEST(FfiHostLinkTest, WhatComesBehindAnAnswerReachesTheSinkWithIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString program = folder.filePath(QStringLiteral("host.sh"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // ready (16); the request of 24 + 1 bytes; the answer (17, "ok", number 1) and an event (18, "abc") at
    // once; then the link's end.
    script.write("#!/bin/bash\n"
                 "printf '\\x10\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00"
                 "\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00' >&3\n"
                 "head -c 25 <&3 >/dev/null\n"
                 "printf '\\x11\\x00\\x00\\x00\\x02\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00"
                 "\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00ok"
                 "\\x12\\x00\\x00\\x00\\x03\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00"
                 "\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00abc' >&3\n"
                 "head -c 24 <&3 >/dev/null\n");
    script.close();
    ASSERT_TRUE(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    std::vector<std::string> events;
    std::string error;
    auto link = FfiHostLink::start(
        QFile::encodeName(program).toStdString(), QFile::encodeName(folder.path()).toStdString(),
        std::chrono::milliseconds(test_wait::kHeavyWorkBoundMs),
        [&](std::string proto, std::string) { events.push_back(std::move(proto)); }, &error);
    ASSERT_NE(link, nullptr) << error;
    std::string answer, answerPayload;
    ASSERT_TRUE(link->request("q", {}, &answer, &answerPayload, std::chrono::milliseconds(test_wait::kHeavyWorkBoundMs)));
    EXPECT_EQ(answer, "ok");
    EXPECT_EQ(events, std::vector<std::string>{"abc"});
}

// The host answers a request; killed, it answers no more, the link says it has gone, and its end reaps it.
TEST(FfiHostLinkTest, AKilledHostEndsTheLinkAndIsReaped)
{
    std::string error;
    auto link = FfiHostLink::start(hostProgram().toStdString(), MEDIA_FFI_DATA_DIR, std::chrono::seconds(20),
                                   [](std::string, std::string) {}, &error);
    ASSERT_NE(link, nullptr) << error;
    const pid_t pid = link->pid();
    std::string answer;
    ASSERT_TRUE(link->request(newApmRequest(), {}, &answer, nullptr, std::chrono::seconds(20)));
    lk::FfiResponse response;
    ASSERT_TRUE(response.ParsePartialFromString(answer));
    ASSERT_TRUE(response.has_new_apm());
    EXPECT_NE(response.new_apm().apm().handle().id(), 0u);

    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    EXPECT_FALSE(link->request(newApmRequest(), {}, &answer, nullptr, std::chrono::seconds(20)));
    EXPECT_FALSE(link->alive());
    link.reset();
    EXPECT_TRUE(processGone(pid));
}

// The host's environment: this process's, with a default added only where no variable of that name is set
// (a name that merely begins the same does not count).
TEST(FfiHostLinkTest, TheHostsEnvironmentGetsADefaultOnlyWhereItNamesNone)
{
    struct Case {
        const char *name;
        std::vector<std::string> environment;
        std::vector<std::string> defaults;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"absent: added", {"HOME=/h"}, {"WORKERS=1"}, {"HOME=/h", "WORKERS=1"}},
        {"set: kept as set", {"WORKERS=4", "HOME=/h"}, {"WORKERS=1"}, {"WORKERS=4", "HOME=/h"}},
        {"set empty: kept", {"WORKERS="}, {"WORKERS=1"}, {"WORKERS="}},
        {"a longer name is another", {"WORKERS_MAX=4"}, {"WORKERS=1"}, {"WORKERS_MAX=4", "WORKERS=1"}},
        {"a shorter name is another", {"WORKER=4"}, {"WORKERS=1"}, {"WORKER=4", "WORKERS=1"}},
        {"no name or no value sign: ignored", {"A=1"}, {"=1", "WORKERS"}, {"A=1"}},
        {"empty environment", {}, {"WORKERS=1"}, {"WORKERS=1"}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> copies = row.environment;
        std::vector<char *> list;
        for (std::string &entry : copies)
            list.push_back(entry.data());
        list.push_back(nullptr);
        EXPECT_EQ(FfiHostLink::withDefaults(list.data(), row.defaults), row.expected);
    }
}

class FfiHostedClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        client = FfiClient::load(QStringLiteral(MEDIA_FFI_DATA_DIR), &error);
        ASSERT_NE(client, nullptr) << error.toStdString();
        if (!client->hosted())
            GTEST_SKIP() << "the media client runs in this process here (TELVI_MEDIA_IN_PROCESS)";
        // Ends as soon as nothing uses it.
        client->setHostIdleMs(0);
    }
    void TearDown() override
    {
        if (client)
            client->setHostIdleMs(2000);
    }

    FfiClient *client = nullptr;
};

// The host runs while a handle of it is held and ends once none is (and no room is made), and a later use
// starts a fresh one: what the binary kept for the first goes with the first process.
TEST_F(FfiHostedClientTest, TheHostEndsWhenNothingUsesItAndALaterUseStartsAnother)
{
    auto processing = FfiAudioProcessing::make(client, {false, false, false, false});
    ASSERT_NE(processing, nullptr);
    const qint64 first = client->hostPid();
    ASSERT_NE(first, 0);
    // Held: the host stays, whatever the turns of the event loop.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(client->hostPid(), first);
    std::vector<qint16> samples(480, 1000);
    EXPECT_TRUE(processing->processCaptured(samples, MediaAudioFormat{48000, 1}));

    processing.reset();
    ASSERT_TRUE(test_wait::until([&] { return client->hostPid() == 0; }, 20000));
    EXPECT_TRUE(processGone(pid_t(first)));

    auto again = FfiAudioProcessing::make(client, {false, false, false, false});
    ASSERT_NE(again, nullptr);
    EXPECT_NE(client->hostPid(), 0);
    EXPECT_NE(client->hostPid(), first);
}

// A host that dies is a panic for what used it (the handles are gone with it); once the users of the time
// have gone, the next use starts a fresh host instead of staying unusable for the run.
TEST_F(FfiHostedClientTest, AHostThatDiesPanicsItsUsersAndTheNextUseStartsAFreshOne)
{
    QStringList panics;
    const auto connection =
        QObject::connect(client, &FfiClient::panic, [&](const QString &message) { panics << message; });
    client->retain(); // a room of the time
    auto processing = FfiAudioProcessing::make(client, {false, false, false, false});
    ASSERT_NE(processing, nullptr);
    const qint64 first = client->hostPid();
    ASSERT_NE(first, 0);
    const int handles = client->openHandles();
    ASSERT_GE(handles, 1);

    ASSERT_EQ(::kill(pid_t(first), SIGKILL), 0);
    ASSERT_TRUE(test_wait::until([&] { return client->panicked(); }, 20000));
    EXPECT_EQ(panics.size(), 1);
    EXPECT_EQ(client->openHandles(), 0);
    EXPECT_EQ(client->hostPid(), 0);
    EXPECT_TRUE(processGone(pid_t(first)));
    std::vector<qint16> samples(480, 1000);
    EXPECT_FALSE(processing->processCaptured(samples, MediaAudioFormat{48000, 1}));

    processing.reset();
    client->release();
    EXPECT_FALSE(client->panicked());
    auto fresh = FfiAudioProcessing::make(client, {false, false, false, false});
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(client->hostPid(), first);
    EXPECT_TRUE(fresh->processCaptured(samples, MediaAudioFormat{48000, 1}));
    QObject::disconnect(connection);
}


// A local track heard through a stream of its own, in the host: what the microphone's frames become once the
// binary has them.
class LoopedTrack {
public:
    // `queueFrames`: how many frames the stream may hold before it drops (the binary's default when 0).
    explicit LoopedTrack(FfiClient *client, unsigned queueFrames = 0) : m_client(client)
    {
        const lk::FfiRequest sourceRequest = ffi_requests::plainAudioSource();
        lk::FfiResponse sourceResponse;
        if (!client->request(sourceRequest, &sourceResponse) || !sourceResponse.has_new_audio_source())
            return;
        sourceHandle = sourceResponse.new_audio_source().source().handle().id();
        client->own(sourceHandle);
        lk::FfiRequest trackRequest;
        trackRequest.mutable_create_audio_track()->set_name("looped");
        trackRequest.mutable_create_audio_track()->set_source_handle(sourceHandle);
        lk::FfiResponse trackResponse;
        if (!client->request(trackRequest, &trackResponse) || !trackResponse.has_create_audio_track())
            return;
        m_track = trackResponse.create_audio_track().track().handle().id();
        client->own(m_track);
        lk::FfiRequest streamRequest;
        auto *stream = streamRequest.mutable_new_audio_stream();
        stream->set_track_handle(m_track);
        stream->set_type(lk::AUDIO_STREAM_NATIVE);
        stream->set_sample_rate(48000);
        stream->set_num_channels(1);
        if (queueFrames > 0)
            stream->set_queue_size_frames(queueFrames);
        lk::FfiResponse streamResponse;
        if (!client->request(streamRequest, &streamResponse) || !streamResponse.has_new_audio_stream())
            return;
        m_stream = streamResponse.new_audio_stream().stream().handle().id();
        client->own(m_stream);
        m_listener = client->addListener([this](const lk::FfiEvent &event) {
            if (!event.has_audio_stream_event() || event.audio_stream_event().stream_handle() != m_stream ||
                !event.audio_stream_event().has_frame_received())
                return;
            const auto &frame = event.audio_stream_event().frame_received().frame();
            const auto *samples = reinterpret_cast<const qint16 *>(std::uintptr_t(frame.info().data_ptr()));
            if (samples)
                heard.emplace_back(samples, samples + frame.info().samples_per_channel());
            m_client->own(frame.handle().id());
            m_client->drop(frame.handle().id());
        });
    }
    ~LoopedTrack()
    {
        if (m_listener)
            m_client->removeListener(m_listener);
        for (const quint64 handle : {m_stream, m_track, sourceHandle})
            m_client->drop(handle);
    }
    bool isMade() const { return m_stream != 0; }

    quint64 sourceHandle = 0;
    std::vector<std::vector<qint16>> heard;

private:
    FfiClient *m_client;
    quint64 m_track = 0;
    quint64 m_stream = 0;
    int m_listener = 0;
};

// The largest absolute sample of the last `frames` frames heard.
int loudestOfLast(const std::vector<std::vector<qint16>> &heard, std::size_t frames)
{
    int loudest = 0;
    for (std::size_t i = heard.size() > frames ? heard.size() - frames : 0; i < heard.size(); ++i)
        for (const qint16 sample : heard[i])
            loudest = std::max(loudest, std::abs(int(sample)));
    return loudest;
}

// A microphone's frames sent with their processing reach the track processed (a high-pass filter takes a
// steady offset out), as silence when muted, and, sent plainly, as they were: the host processes a frame
// before it sends it, in one message.
TEST_F(FfiHostedClientTest, AFrameSentWithItsProcessingReachesTheTrackProcessed)
{
    struct Case {
        const char *name;
        bool processed;
        bool silence;
        int leastLoudest;
        int mostLoudest;
    };
    constexpr qint16 kOffset = 8000;
    const Case cases[] = {
        {"sent plainly: the offset stays", false, false, kOffset - 100, kOffset + 100},
        {"processed by a high-pass filter: the offset goes", true, false, 0, kOffset / 10},
        {"processed, as silence", true, true, 0, 0},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        auto processing = FfiAudioProcessing::make(client, {false, false, true, false});
        ASSERT_NE(processing, nullptr);
        LoopedTrack track(client);
        ASSERT_TRUE(track.isMade());
        const std::vector<qint16> frame(480, kOffset);
        const auto send = [&] {
            const lk::FfiRequest request =
                ffi_requests::monoCapture(track.sourceHandle, client->nextAsyncId(), frame);
            if (row.processed)
                return client->captureProcessed(request, processing->handle(), row.silence, frame);
            lk::FfiResponse response;
            return client->request(request, &response);
        };
        const auto heardSamples = [&] {
            std::size_t samples = 0;
            for (const auto &one : track.heard)
                samples += one.size();
            return samples;
        };
        // A few frames at a time, each few waiting for the stream to have handed over more: its queue is
        // short, and what it cannot hold while this thread is busy elsewhere it drops.
        int sent = 0;
        while (heardSamples() < 480u * 40 && sent < 400) {
            const std::size_t before = heardSamples();
            for (int i = 0; i < 5; ++i, ++sent)
                ASSERT_TRUE(send());
            ASSERT_TRUE(test_wait::until([&] { return heardSamples() > before; }, 20000)) << sent;
        }
        ASSERT_GE(heardSamples(), 480u * 40) << sent << " frames sent";
        const int loudest = loudestOfLast(track.heard, 10);
        EXPECT_GE(loudest, row.leastLoudest);
        EXPECT_LE(loudest, row.mostLoudest);
    }
}

// The host's task runtime runs one worker, and its binary writes warnings and errors without colours, unless
// the environment names otherwise.
TEST_F(FfiHostedClientTest, TheHostsEnvironmentHasItsDefaultsUnlessTheClientsNamesOthers)
{
    auto processing = FfiAudioProcessing::make(client, {false, false, false, false});
    ASSERT_NE(processing, nullptr);
    QFile environment(QStringLiteral("/proc/%1/environ").arg(client->hostPid()));
    ASSERT_TRUE(environment.open(QIODevice::ReadOnly));
    const QList<QByteArray> entries = environment.readAll().split('\0');
    const std::pair<const char *, QByteArray> defaults[] = {
        {"TOKIO_WORKER_THREADS", "1"}, {"RUST_LOG", "warn"}, {"RUST_LOG_STYLE", "never"}};
    for (const auto &[name, value] : defaults) {
        const QByteArray expected = QByteArray(name) + '=' + (qEnvironmentVariableIsSet(name) ? qgetenv(name) : value);
        EXPECT_EQ(entries.count(expected), 1) << expected.toStdString() << " in " << entries.join(' ').toStdString();
    }
}

// Frames sent in one turn of the event loop go to the host in one write and reach the track each once and in
// order: the host hands the binary the next one as it answers for the one before.
TEST_F(FfiHostedClientTest, FramesSentAtOnceReachTheTrackEachOnceAndInOrder)
{
    LoopedTrack track(client, 100);
    ASSERT_TRUE(track.isMade());
    constexpr int kFrames = 20;
    for (int i = 0; i < kFrames; ++i) {
        const std::vector<qint16> frame(480, qint16(100 * (i + 1)));
        const lk::FfiRequest request = ffi_requests::monoCapture(track.sourceHandle, client->nextAsyncId(), frame);
        lk::FfiResponse response;
        ASSERT_TRUE(client->request(request, &response)) << i;
    }
    std::vector<qint16> heard;
    const auto collect = [&] {
        heard.clear();
        for (const auto &one : track.heard)
            heard.insert(heard.end(), one.begin(), one.end());
        return heard.size() >= std::size_t(480 * kFrames);
    };
    ASSERT_TRUE(test_wait::until(collect, test_wait::kHeavyWorkBoundMs)) << heard.size() << " samples heard";
    // The levels heard, each with how many samples in a row had it.
    std::vector<int> levels;
    std::vector<int> runs;
    for (const qint16 sample : heard) {
        if (levels.empty() || levels.back() != sample) {
            levels.push_back(sample);
            runs.push_back(0);
        }
        ++runs.back();
    }
    std::vector<int> sentLevels;
    for (int i = 0; i < kFrames; ++i)
        sentLevels.push_back(100 * (i + 1));
    EXPECT_EQ(levels, sentLevels);
    EXPECT_EQ(runs, std::vector<int>(kFrames, 480));
}

} // namespace ffi_host_test

#endif
