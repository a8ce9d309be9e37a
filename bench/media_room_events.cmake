# The media client's adapter exists only in builds with the pinned client (cmake/MediaFfi.cmake).
if(TARGET media_ffi_adapter)
  target_link_libraries(bench_${name} PRIVATE media_ffi_adapter)
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(bench_${name} PRIVATE MEDIA_FFI_DATA_DIR="${MEDIA_FFI_DATA_DIR}")
else()
  target_compile_definitions(bench_${name} PRIVATE TELVI_NO_MEDIA_FFI)
endif()
