# The walk over the real player needs the media plugins and the tests' clip writer (FFmpeg, as the plugins).
if(TARGET plugins AND EXISTS ${PROJECT_SOURCE_DIR}/tests/support/video_clips.cpp)
  target_sources(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/video_clips.cpp)
  target_link_libraries(bench_${name} PRIVATE plugins PkgConfig::FFMPEG)
  target_compile_definitions(bench_${name} PRIVATE TELVI_BENCH_REAL_PLAYER)
  # The players run in the video host.
  add_dependencies(bench_${name} video_host)
endif()
