#pragma once

// The robot's command channel: one JSON command per line on standard input, one answer per line on standard
// output, prefixed with kAnswerPrefix so that answers stand apart from whatever else the program prints.
// The end of standard input (the test went away) ends the program.
namespace command_channel {

inline constexpr char kAnswerPrefix[] = "@robot ";
// Class names (comma-separated) the robot watches from the program's start, as its "watch" command does.
inline constexpr char kWatchVariable[] = "SIGNIN_ROBOT_WATCH";

// Call while the application object is built; the channel starts with its event loop.
void install();

} // namespace command_channel
