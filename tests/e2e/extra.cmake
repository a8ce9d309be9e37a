# The whole program: the real host with the real app library beside it.
add_dependencies(test_e2e pelorin app devservice)
target_compile_definitions(test_e2e PRIVATE TELVI_PELORIN="$<TARGET_FILE:pelorin>")

# The client driver is a program of its own (one signed-in client per process), not part of the test
# executable that the folder's glob made.
list(FILTER sources EXCLUDE REGEX "/client_driver/")
set_property(TARGET test_e2e PROPERTY SOURCES ${sources})
# Its commands of each area are files of their own beside it.
file(GLOB CLIENT_DRIVER_SOURCES CONFIGURE_DEPENDS ${dir}/client_driver/*.cpp)
add_executable(telvi_client_driver ${CLIENT_DRIVER_SOURCES})
# The platform plugins too: a client can run on the real notification and playback services.
target_link_libraries(telvi_client_driver PRIVATE app plugins)
target_include_directories(telvi_client_driver PRIVATE ${PROJECT_SOURCE_DIR})
set_target_properties(telvi_client_driver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(test_e2e telvi_client_driver)
target_compile_definitions(test_e2e PRIVATE TELVI_CLIENT_DRIVER="$<TARGET_FILE:telvi_client_driver>")

# The sign-in test: a robot-driven real host and a keychain probe. Their sources are programs of their own,
# not part of the test executable (the folder glob above picks them up too).
file(GLOB_RECURSE SIGNIN_DRIVER_PROGRAM ${CMAKE_CURRENT_LIST_DIR}/signin_driver/program/*.cpp)
set_source_files_properties(${SIGNIN_DRIVER_PROGRAM} PROPERTIES HEADER_FILE_ONLY ON)
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/signin_driver ${CMAKE_BINARY_DIR}/tests/e2e/signin_driver)
add_dependencies(test_e2e signin_driver signin_keychain_probe)
target_compile_definitions(test_e2e PRIVATE
  TELVI_SIGNIN_DRIVER="$<TARGET_FILE:signin_driver>"
  TELVI_SIGNIN_KEYCHAIN_PROBE="$<TARGET_FILE:signin_keychain_probe>")

# The media room: the devservice's server in the test, the real media client in the driver (its media
# commands are left out of builds without them).
if(TARGET telvi_signal_proto AND TARGET media_ffi_adapter)
  target_link_libraries(${target} PRIVATE devservice_media)
  target_compile_definitions(${target} PRIVATE TELVI_DEVSERVICE_MEDIA)
  target_link_libraries(telvi_client_driver PRIVATE media_ffi_adapter)
  target_compile_definitions(telvi_client_driver PRIVATE MEDIA_FFI_DATA_DIR="${MEDIA_FFI_DATA_DIR}")
else()
  get_target_property(driver_sources telvi_client_driver SOURCES)
  list(FILTER driver_sources EXCLUDE REGEX "/media_commands\\.cpp$")
  set_property(TARGET telvi_client_driver PROPERTY SOURCES ${driver_sources})
  list(FILTER sources EXCLUDE REGEX "/media_[^/]*_test\\.cpp$")
  set_property(TARGET test_e2e PROPERTY SOURCES ${sources})
endif()

# Every two-client and whole-program test of the app runs in this one program, one after the other.
set(TEST_TIMEOUT 1500)
# The devservice's media room starts GStreamer in this program: see TEST_FULL_UNWIND in tests/ (GLib's first
# quark array, dropped on purpose, is named by the loader's frame only with full stacks).
set(TEST_FULL_UNWIND ON)
# Sanitized, every client driver is instrumented too: the same tests take several times as long.
if(TELVI_SANITIZE)
  set(TEST_TIMEOUT 3600)
endif()
