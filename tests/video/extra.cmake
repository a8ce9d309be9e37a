# Starts Qt Multimedia's media integration (GStreamer): see TEST_FULL_UNWIND in tests/.
set(TEST_FULL_UNWIND ON)
# GLib's slice allocator stays on: with it off, the player's GStreamer pipeline leaves tag lists whose stacks
# name only GStreamer's own streaming code (gst_tag_list_merge in its core elements), not traced yet.
set(TEST_GLIB_SLICE ON)
# The remote players' tests start the video host.
add_dependencies(${target} video_host)
# The host's decoder thread limit, tested in this program's own process.
target_link_libraries(${target} PRIVATE video_decoders PkgConfig::GST_CORE)
