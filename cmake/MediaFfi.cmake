# The pinned media client (scripts/lib/media_ffi.pin), read from the user's cache where scripts/deps put it:
# nothing is downloaded here. With TELVI_MEDIA_FFI (the default) a missing or wrong cache stops the
# configuration; OFF builds without it and the media room service reports itself unavailable.
#   telvi_ffi_proto        static library: the protocol's C++ (protoc), compiled once and kept by ccache
#   TELVI_MEDIA_FFI_BINARY the client binary in the cache
option(TELVI_MEDIA_FFI "Build the media room adapter on the pinned media client (run scripts/deps first)" ON)
if(NOT TELVI_MEDIA_FFI)
  return()
endif()

set(MEDIA_FFI_PIN ${PROJECT_SOURCE_DIR}/scripts/lib/media_ffi.pin)
if(DEFINED ENV{TELVI_NPM_CACHE})
  set(MEDIA_FFI_CACHE_DEFAULT $ENV{TELVI_NPM_CACHE})
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(MEDIA_FFI_CACHE_DEFAULT $ENV{XDG_CACHE_HOME}/telvi/npm)
else()
  set(MEDIA_FFI_CACHE_DEFAULT $ENV{HOME}/.cache/telvi/npm)
endif()
set(TELVI_NPM_CACHE ${MEDIA_FFI_CACHE_DEFAULT} CACHE PATH "Where scripts/deps keeps the npm tarballs")

file(STRINGS ${MEDIA_FFI_PIN} media_ffi_lines REGEX "^(version|binary|protocol)=")
foreach(line IN LISTS media_ffi_lines)
  if(line MATCHES "^version=(.+)$")
    set(MEDIA_FFI_VERSION ${CMAKE_MATCH_1})
  elseif(line MATCHES "^(binary|protocol)=@([^ /]+)/([^ ]+) ([0-9a-f]+)$")
    set(MEDIA_FFI_${CMAKE_MATCH_1}_TARBALL "${CMAKE_MATCH_2}-${CMAKE_MATCH_3}")
    set(MEDIA_FFI_${CMAKE_MATCH_1}_SHA256 ${CMAKE_MATCH_4})
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MEDIA_FFI_PIN})

set(media_ffi_hint "run scripts/deps (or configure with -DTELVI_MEDIA_FFI=OFF to build without media rooms)")
foreach(part binary protocol)
  set(tarball ${TELVI_NPM_CACHE}/${MEDIA_FFI_${part}_TARBALL}-${MEDIA_FFI_VERSION}.tgz)
  if(NOT EXISTS ${tarball})
    message(FATAL_ERROR "The media client's ${part} ${tarball} is missing: ${media_ffi_hint}")
  endif()
  file(SHA256 ${tarball} actual)
  if(NOT actual STREQUAL MEDIA_FFI_${part}_SHA256)
    message(FATAL_ERROR "${tarball} does not match scripts/lib/media_ffi.pin: ${media_ffi_hint}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tarball})
endforeach()

set(MEDIA_FFI_DIR ${TELVI_NPM_CACHE}/media-ffi-${MEDIA_FFI_VERSION})
set(TELVI_MEDIA_FFI_BINARY ${MEDIA_FFI_DIR}/rtc-node.linux-x64-gnu.node)
file(GLOB MEDIA_FFI_PROTOS ${MEDIA_FFI_DIR}/proto/*.proto)
if(NOT EXISTS ${TELVI_MEDIA_FFI_BINARY} OR NOT MEDIA_FFI_PROTOS)
  message(FATAL_ERROR "The media client is not unpacked in ${MEDIA_FFI_DIR}: ${media_ffi_hint}")
endif()

find_package(Protobuf REQUIRED)
set(media_ffi_out ${CMAKE_BINARY_DIR}/generated/media_ffi)
# The files of what goes to and fro for every 10 ms of sound (the requests, answers and events, the audio
# frames, the handles) are compiled for speed: built for size, each message was read and written by
# reflection, about 30 us each, some 400 a second in a call (1.3 % of a core). The others stay built for size.
# The copies with the changed option live in the build folder; the cache is only read.
set(media_ffi_speed ffi audio_frame handle)
set(media_ffi_proto_dir ${CMAKE_BINARY_DIR}/generated/media_ffi_proto)
set(media_ffi_sources)
set(media_ffi_copies)
foreach(proto IN LISTS MEDIA_FFI_PROTOS)
  get_filename_component(stem ${proto} NAME_WE)
  list(APPEND media_ffi_sources ${media_ffi_out}/${stem}.pb.cc ${media_ffi_out}/${stem}.pb.h)
  file(READ ${proto} text)
  if(stem IN_LIST media_ffi_speed)
    string(REPLACE "option optimize_for = CODE_SIZE;" "option optimize_for = SPEED;" text "${text}")
  endif()
  # Written only when it changed, so a reconfiguration does not rebuild the library.
  set(copy ${media_ffi_proto_dir}/${stem}.proto)
  set(old_text "")
  if(EXISTS ${copy})
    file(READ ${copy} old_text)
  endif()
  if(NOT old_text STREQUAL text)
    file(WRITE ${copy} "${text}")
  endif()
  list(APPEND media_ffi_copies ${copy})
endforeach()
add_custom_command(
  OUTPUT ${media_ffi_sources}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${media_ffi_out}
  COMMAND protobuf::protoc -I${media_ffi_proto_dir} --cpp_out=${media_ffi_out} ${media_ffi_copies}
  DEPENDS ${media_ffi_copies}
  COMMENT "protoc: the media client's protocol"
  VERBATIM)
add_library(telvi_ffi_proto STATIC ${media_ffi_sources})
# Generated code: no unity batches (its files share names), no warnings of ours, -O1 (the messages are
# decoded a few hundred times a second at most; -O2 costs more to compile and gains nothing measurable).
set_target_properties(telvi_ffi_proto PROPERTIES UNITY_BUILD OFF AUTOMOC OFF POSITION_INDEPENDENT_CODE ON)
target_compile_options(telvi_ffi_proto PRIVATE -O1 -w)
target_include_directories(telvi_ffi_proto SYSTEM PUBLIC ${CMAKE_BINARY_DIR}/generated/media_ffi)
target_link_libraries(telvi_ffi_proto PUBLIC protobuf::libprotobuf)

# The signalling schema the devservice's media room speaks (the `signal=` line of the pin, its own version):
#   telvi_signal_proto     static library: livekit_rtc, livekit_models and livekit_metrics (CODE_SIZE), linked
#                          by the devservice's media room only
file(STRINGS ${MEDIA_FFI_PIN} media_signal_line REGEX "^signal=")
if(media_signal_line MATCHES "^signal=@([^ /]+)/([^ ]+) ([^ ]+) ([0-9a-f]+)$")
  set(media_signal_tarball ${TELVI_NPM_CACHE}/${CMAKE_MATCH_1}-${CMAKE_MATCH_2}-${CMAKE_MATCH_3}.tgz)
  set(media_signal_version ${CMAKE_MATCH_3})
  set(media_signal_sha ${CMAKE_MATCH_4})
else()
  message(FATAL_ERROR "scripts/lib/media_ffi.pin has no signal=<package> <version> <sha256> line")
endif()
if(NOT EXISTS ${media_signal_tarball})
  message(FATAL_ERROR "The media room's signalling schema ${media_signal_tarball} is missing: ${media_ffi_hint}")
endif()
file(SHA256 ${media_signal_tarball} actual)
if(NOT actual STREQUAL media_signal_sha)
  message(FATAL_ERROR "${media_signal_tarball} does not match scripts/lib/media_ffi.pin: ${media_ffi_hint}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${media_signal_tarball})
set(media_signal_dir ${TELVI_NPM_CACHE}/media-signal-${media_signal_version}/proto)
set(media_signal_protos)
foreach(stem livekit_rtc livekit_models livekit_metrics)
  if(NOT EXISTS ${media_signal_dir}/${stem}.proto)
    message(FATAL_ERROR "The media room's signalling schema is not written in ${media_signal_dir}: ${media_ffi_hint}")
  endif()
  list(APPEND media_signal_protos ${media_signal_dir}/${stem}.proto)
endforeach()
set(media_signal_out ${CMAKE_BINARY_DIR}/generated/media_signal)
set(media_signal_sources)
foreach(stem livekit_rtc livekit_models livekit_metrics)
  list(APPEND media_signal_sources ${media_signal_out}/${stem}.pb.cc ${media_signal_out}/${stem}.pb.h)
endforeach()
# google/protobuf/timestamp.proto comes from protoc's own include folder.
add_custom_command(
  OUTPUT ${media_signal_sources}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${media_signal_out}
  COMMAND protobuf::protoc -I${media_signal_dir} -I${Protobuf_INCLUDE_DIRS} --cpp_out=${media_signal_out}
          ${media_signal_protos}
  DEPENDS ${media_signal_protos}
  COMMENT "protoc: the media room's signalling schema"
  VERBATIM)
add_library(telvi_signal_proto STATIC ${media_signal_sources})
set_target_properties(telvi_signal_proto PROPERTIES UNITY_BUILD OFF AUTOMOC OFF POSITION_INDEPENDENT_CODE ON)
target_compile_options(telvi_signal_proto PRIVATE -O1 -w)
target_include_directories(telvi_signal_proto SYSTEM PUBLIC ${media_signal_out})
target_link_libraries(telvi_signal_proto PUBLIC protobuf::libprotobuf)
