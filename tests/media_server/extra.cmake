#The engine and the in - process WebRTC peers that drive it(devservice / media /).
target_link_libraries(${target} PRIVATE devservice_media PkgConfig::GST_MEDIA)
    target_compile_definitions(${target} PRIVATE GST_USE_UNSTABLE_API)

# Starts GStreamer: see TEST_FULL_UNWIND in tests/.
set(TEST_FULL_UNWIND ON)
