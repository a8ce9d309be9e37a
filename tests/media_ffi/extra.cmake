# The protocol's C++ and the adapter exist only in builds with the media client (cmake/MediaFfi.cmake).
if(TARGET media_ffi_adapter)
  target_link_libraries(${target} PRIVATE media_ffi_adapter)
  target_compile_definitions(${target} PRIVATE MEDIA_FFI_DATA_DIR="${MEDIA_FFI_DATA_DIR}")
else()
  target_compile_definitions(${target} PRIVATE TELVI_NO_MEDIA_FFI)
endif()
# The devservice's media room, joined by the real client.
if(TARGET telvi_signal_proto AND TARGET media_ffi_adapter)
  target_link_libraries(${target} PRIVATE devservice_media)
  target_compile_definitions(${target} PRIVATE TELVI_DEVSERVICE_MEDIA)
endif()

# Starts Qt Multimedia's media integration (GStreamer): see TEST_FULL_UNWIND in tests/.
set(TEST_FULL_UNWIND ON)
