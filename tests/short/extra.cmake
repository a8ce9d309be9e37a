# Starts Qt Multimedia's media integration (GStreamer): see TEST_FULL_UNWIND in tests/.
set(TEST_FULL_UNWIND ON)
# Sanitized with the full unwinder its players' many allocations make the program take several times its
# normal 5 minutes (600 s was not enough on 2026-12-17).
if(TELVI_SANITIZE)
  set(TEST_TIMEOUT 1500)
endif()
# GLib's slice allocator stays on, as in the video program: with it off, the real player's GStreamer pipeline
# (Qt Multimedia's, started by no code of ours) leaves tag lists whose stacks name only GStreamer's own
# streaming code (gst_tag_list_merge in its core elements).
set(TEST_GLIB_SLICE ON)
