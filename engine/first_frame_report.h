#pragma once

#include "engine/engine_export.h"

// Start-up measurement hooks shared by the host program, the app and the start-up benchmark.
//   TELVI_REPORT_FIRST_FRAME=1        print "first-frame <ms> cpu <ms> rss <kB>" on stdout at the first frame
//                                     and "launch-page <ms> cpu <ms> rss <kB>" when the launch page is drawn:
//                                     milliseconds since the process started, the CPU time of all its threads
//                                     so far, the resident memory then
//   TELVI_EXIT_AFTER_FIRST_FRAME=1    then quit the event loop with exit code 0 after the first frame
//   TELVI_EXIT_AFTER_LAUNCH_PAGE=1    ... or after the launch page
//   TELVI_EXIT_AFTER_LAUNCH_DECIDED=1 ... or once the launch page has read the stored sign-in and opened what
//                                     comes next (the sign-in page or the home page), printing
//                                     "launch-decided ..." then
namespace first_frame_report {
// Milliseconds since the process was started by the kernel (not since main), as precisely as the platform
// tells it.
ENGINE_EXPORT double millisecondsSinceProcessStart();
// User and system CPU time of the whole process so far, in milliseconds; negative when unknown.
ENGINE_EXPORT double cpuMilliseconds();
// Resident memory of the process now, in KiB; negative when unknown.
ENGINE_EXPORT long long residentKib();
// Call at the first frame; does nothing unless the environment asks for it.
ENGINE_EXPORT void firstFrameDrawn();
// Call when the app's launch page has drawn its first frame; does nothing unless the environment asks for it.
ENGINE_EXPORT void launchPageDrawn();
// Call when the launch page has opened the page the start goes on to; does nothing unless the environment
// asks for it.
ENGINE_EXPORT void launchDecided();
} // namespace first_frame_report
