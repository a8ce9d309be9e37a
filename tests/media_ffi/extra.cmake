# The protocol's C++ exists only in builds with the media client (cmake/MediaFfi.cmake).
if(TARGET telvi_ffi_proto)
  target_link_libraries(${target} PRIVATE telvi_ffi_proto)
else()
  target_compile_definitions(${target} PRIVATE TELVI_NO_MEDIA_FFI)
endif()
