#pragma once

// Whether the process's output may carry what users wrote or own: message texts, nicknames, tokens.
// Desktops keep a program's standard error in their journal, so a release build prints kinds and ids only.
// A debug build prints the whole; the setting DEBUG_LOG (the environment variable TELVI_DEBUG_LOG) turns it
// on with "1" or off with "0" in any build.
namespace private_output {

bool allowed();

} // namespace private_output
