#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "ffi.pb.h"

// What the media client writes to its standard error, as the log records its events would carry. In the
// host the binary does not hand its log records over as events (it would format and send every debug record
// of its WebRTC stack, about fifty a second in a call, each an event, a wake of its task worker and a message
// to the client): it writes the ones its environment's filter lets through to standard error, which the host
// reads and passes on as records. Each line is a record; a line longer than `kMostLineBytes` is cut there.
namespace ffi_log {

constexpr std::size_t kMostLineBytes = 4096;

class LineReader {
public:
    // Takes bytes as they were read; the lines they complete become records.
    void add(std::string_view bytes);
    // Makes a record of what was read of a line that did not end (the writer has gone).
    void finish();
    // The records of the lines completed since the last call (none: an empty batch).
    livekit::proto::LogBatch take();

private:
    void endLine();

    std::string m_line;
    bool m_cut = false;
    livekit::proto::LogLevel m_level = livekit::proto::LOG_WARN;
    livekit::proto::LogBatch m_done;
};

// One line as a record. The logger's own form, "[time LEVEL target] message", gives the level, the target
// and the message; any other line (a record's further lines, a message of the binary's own) is a message at
// `previous`, the level of the record before it.
livekit::proto::LogRecord recordOf(std::string_view line, livekit::proto::LogLevel previous);

// Reads `fd` until its end (or an error other than an interruption), handing the records of the lines each read
// completes to `batch`, one batch a read that completed any; at the end, a last line without its line break.
void relayLines(int fd, const std::function<void(livekit::proto::LogBatch)> &batch);

} // namespace ffi_log
