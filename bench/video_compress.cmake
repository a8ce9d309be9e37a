# The clip generator of the tests and the video plugin itself, driven directly.
target_sources(bench_video_compress PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/video_clips.cpp)
target_link_libraries(bench_video_compress PRIVATE plugins PkgConfig::FFMPEG)
