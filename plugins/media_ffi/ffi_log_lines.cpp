/*
 * Turns the raw bytes of a stream of log text into batches of log records. relayLines() reads a
 * file descriptor chunk by chunk into a LineReader, which joins the pieces of a line across reads
 * and hands each finished line to recordOf(). The level of the last record is kept between lines,
 * so that a line without a level of its own takes the one before it.
 */
#include "plugins/media_ffi/ffi_log_lines.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

namespace lk = livekit::proto;

namespace ffi_log {

namespace {

struct LevelName {
    std::string_view name;
    lk::LogLevel level;
};
constexpr std::array<LevelName, 5> kLevels{{{"ERROR", lk::LOG_ERROR},
                                            {"WARN", lk::LOG_WARN},
                                            {"INFO", lk::LOG_INFO},
                                            {"DEBUG", lk::LOG_DEBUG},
                                            {"TRACE", lk::LOG_TRACE}}};

// The words of `text` split at spaces, at most `most` of them.
template <std::size_t most> std::size_t words(std::string_view text, std::array<std::string_view, most> *out)
{
    // Runs of spaces count as one gap: "a  b" gives 2 words. What follows the last word that fits
    // is ignored.
    std::size_t count = 0;
    while (count < most) {
        const std::size_t start = text.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        text.remove_prefix(start);
        const std::size_t end = text.find(' ');
        (*out)[count++] = text.substr(0, end);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end);
    }
    return count;
}

} // namespace

lk::LogRecord recordOf(std::string_view line, lk::LogLevel previous)
{
    lk::LogRecord record;
    record.set_level(previous);
    record.set_target("");
    if (line.starts_with('[')) {
        const std::size_t close = line.find(']');
        // "[2026-12-18T10:20:00Z WARN  livekit::room]": the level is one of the first two words, the
        // target the word after it (the time and the target may each be left out by the logger's format).
        std::array<std::string_view, 4> head{};
        // Without a closing bracket the count is 0, the loop is skipped and the whole line becomes
        // the message.
        const std::size_t count =
            close == std::string_view::npos ? 0 : words(line.substr(1, close - 1), &head);
        for (std::size_t i = 0; i < count && i < 2; ++i) {
            for (const LevelName &known : kLevels) {
                if (head[i] != known.name)
                    continue;
                // For "[2026-12-18T10:20:00Z WARN  livekit::room] joined" the match is at i = 1,
                // so the target is head[2] and the message is "joined".
                record.set_level(known.level);
                if (i + 1 < count)
                    record.set_target(std::string(head[i + 1]));
                std::string_view message = line.substr(close + 1);
                if (message.starts_with(' '))
                    message.remove_prefix(1);
                record.set_message(std::string(message));
                return record;
            }
        }
    }
    record.set_message(std::string(line));
    return record;
}

void LineReader::add(std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view part = bytes.substr(0, end);
        if (!m_cut) {
            // m_line holds at most kMostLineBytes, so this cannot wrap below zero. Once m_cut is
            // set, the rest of the line is skipped up to its line break.
            const std::size_t room = kMostLineBytes - m_line.size();
            m_line.append(part.substr(0, room));
            m_cut = part.size() > room;
        }
        if (end == std::string_view::npos)
            return;
        endLine();
        bytes.remove_prefix(end + 1);
    }
}

void LineReader::endLine()
{
    std::string_view line = m_line;
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    // A blank line makes no record and leaves m_level as it was.
    if (!line.empty()) {
        *m_done.add_records() = recordOf(line, m_level);
        m_level = m_done.records(m_done.records_size() - 1).level();
    }
    m_line.clear();
    m_cut = false;
}

void LineReader::finish()
{
    if (!m_line.empty())
        endLine();
}

lk::LogBatch LineReader::take()
{
    return std::exchange(m_done, lk::LogBatch());
}

void relayLines(int fd, const std::function<void(lk::LogBatch)> &batch)
{
    LineReader lines;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        // End of file and a read error both flush the unfinished line, whose record still goes out
        // in the last batch before the return.
        if (got <= 0)
            lines.finish();
        else
            lines.add(std::string_view(chunk, std::size_t(got)));
        lk::LogBatch done = lines.take();
        if (done.records_size() > 0)
            batch(std::move(done));
        if (got <= 0)
            return;
    }
}

} // namespace ffi_log
