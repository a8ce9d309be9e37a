# The whole program: the real host with the real app library beside it.
add_dependencies(test_e2e pelorin app devservice)
target_compile_definitions(test_e2e PRIVATE TELVI_PELORIN="$<TARGET_FILE:pelorin>")

# The sign-in test: a robot-driven real host and a keychain probe. Their sources are programs of their own,
# not part of the test executable (the folder glob above picks them up too).
file(GLOB_RECURSE SIGNIN_DRIVER_PROGRAM ${CMAKE_CURRENT_LIST_DIR}/signin_driver/program/*.cpp)
set_source_files_properties(${SIGNIN_DRIVER_PROGRAM} PROPERTIES HEADER_FILE_ONLY ON)
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/signin_driver ${CMAKE_BINARY_DIR}/tests/e2e/signin_driver)
add_dependencies(test_e2e signin_driver signin_keychain_probe)
target_compile_definitions(test_e2e PRIVATE
  TELVI_SIGNIN_DRIVER="$<TARGET_FILE:signin_driver>"
  TELVI_SIGNIN_KEYCHAIN_PROBE="$<TARGET_FILE:signin_keychain_probe>")
