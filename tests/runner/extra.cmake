# The runner's tests need the runner and the engine only, not the app core, so they keep building and
# running while the app is mid-change.
get_target_property(_runner_test_sources test_runner SOURCES)
list(FILTER _runner_test_sources EXCLUDE REGEX "/(crash_child|error_child)/")
set_property(TARGET test_runner PROPERTY SOURCES ${_runner_test_sources} ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
set_property(TARGET test_runner PROPERTY LINK_LIBRARIES runner_lib GTest::gtest GTest::gmock Qt6::Test)
target_include_directories(test_runner PRIVATE ${PROJECT_SOURCE_DIR})

# A separate program that installs the crash log and then dies, so the test can watch it from outside.
add_executable(runner_crash_child ${CMAKE_CURRENT_LIST_DIR}/crash_child/crash_child.cpp)
target_link_libraries(runner_crash_child PRIVATE runner_lib)
set_target_properties(runner_crash_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(test_runner runner_crash_child)
target_compile_definitions(test_runner PRIVATE RUNNER_CRASH_CHILD="$<TARGET_FILE:runner_crash_child>")

# The host's application object with a widget whose event handler throws, run as its own program because a
# test program already has its application object.
add_executable(runner_error_child ${CMAKE_CURRENT_LIST_DIR}/error_child/error_child.cpp)
target_link_libraries(runner_error_child PRIVATE runner_lib)
set_target_properties(runner_error_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
  BUILD_RPATH "${CMAKE_BINARY_DIR}/bin")
add_dependencies(test_runner runner_error_child)
target_compile_definitions(test_runner PRIVATE RUNNER_ERROR_CHILD="$<TARGET_FILE:runner_error_child>")

# A stand-in for data/app.so that the host window's tests load.
list(FILTER _runner_test_sources EXCLUDE REGEX "/fixture_app/")
set_property(TARGET test_runner PROPERTY SOURCES ${_runner_test_sources} ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
add_library(runner_fixture_app SHARED ${CMAKE_CURRENT_LIST_DIR}/fixture_app/fixture_app.cpp)
target_link_libraries(runner_fixture_app PRIVATE engine)
set_target_properties(runner_fixture_app PROPERTIES PREFIX "" OUTPUT_NAME app
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/runner_host/data)
add_dependencies(test_runner runner_fixture_app)
target_compile_definitions(test_runner PRIVATE RUNNER_FIXTURE_APP="$<TARGET_FILE:runner_fixture_app>")

# The host program itself, built once more beside the stand-in app (data/app.so) so its exit codes, arguments
# and signals can be checked end to end without the real app.
add_executable(runner_test_host ${PROJECT_SOURCE_DIR}/runner/main.cpp)
target_link_libraries(runner_test_host PRIVATE runner_lib)
set_target_properties(runner_test_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/runner_host
  BUILD_RPATH "${CMAKE_BINARY_DIR}/bin")
add_dependencies(test_runner runner_test_host)
target_compile_definitions(test_runner PRIVATE RUNNER_TEST_HOST="$<TARGET_FILE:runner_test_host>")

# The media plugins' module (data/media.so of the build), which the registration tests load on first use.
add_dependencies(test_runner media)
target_compile_definitions(test_runner PRIVATE RUNNER_MEDIA_MODULE="$<TARGET_FILE:media>")
# ... and its copy beside the stand-in app, where the host program and the host window find it. This copy is
# built without the media client: the host window's tests load it into the process that has loaded the real
# module, and two copies of the client's protocol cannot be registered in one process.
add_library(runner_fixture_media MODULE $<TARGET_OBJECTS:plugins_media>
  ${PROJECT_SOURCE_DIR}/plugins/media_plugins_entry.cpp ${PROJECT_SOURCE_DIR}/plugins/media_room_plugin.cpp)
target_link_libraries(runner_fixture_media PRIVATE engine Qt6::Core Qt6::Gui Qt6::Concurrent Qt6::Multimedia PkgConfig::FFMPEG
  ${CMAKE_DL_LIBS})
target_include_directories(runner_fixture_media PRIVATE ${PROJECT_SOURCE_DIR})
set_target_properties(runner_fixture_media PROPERTIES PREFIX "" OUTPUT_NAME media
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/runner_host/data)
add_dependencies(test_runner runner_fixture_media)
if(TARGET media_ffi_adapter)
  target_compile_definitions(test_runner PRIVATE RUNNER_MEDIA_ROOMS)
endif()

# The plugins' tests start Qt Multimedia's media integration (GStreamer): see TEST_FULL_UNWIND in tests/
set(TEST_FULL_UNWIND ON)
