#pragma once

// The robot's command channel: one JSON command per line on standard input, one answer per line on standard
// output, prefixed with kAnswerPrefix so that answers stand apart from whatever else the program prints.
// The end of standard input (the test went away) ends the program.
namespace command_channel {

inline constexpr char kAnswerPrefix[] = "@robot ";

// Call once the application object exists; the channel starts with its event loop.
void install();

} // namespace command_channel
