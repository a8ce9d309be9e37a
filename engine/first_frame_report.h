#pragma once

#include "engine/engine_export.h"

// Start-up measurement hooks shared by the host program and the start-up benchmark.
//   TELVI_REPORT_FIRST_FRAME=1      print "first-frame <ms since process start>" on stdout at the first frame
//   TELVI_EXIT_AFTER_FIRST_FRAME=1  then quit the event loop with exit code 0
namespace first_frame_report {
// Milliseconds since the process was started by the kernel (not since main), as precisely as the platform
// tells it.
ENGINE_EXPORT double millisecondsSinceProcessStart();
// Call at the first frame; does nothing unless the environment asks for it.
ENGINE_EXPORT void firstFrameDrawn();
} // namespace first_frame_report
