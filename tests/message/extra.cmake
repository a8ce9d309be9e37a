# A program of its own that leaves the process with conversation rows still pending, so the test can read
# what reached the file from outside (the test program's application object lives until its end).
list(FILTER sources EXCLUDE REGEX "/cache_exit_child/")
set_property(TARGET ${target} PROPERTY SOURCES ${sources})
add_executable(message_cache_exit_child ${dir}/cache_exit_child/cache_exit_child.cpp)
target_link_libraries(message_cache_exit_child PRIVATE app)
target_include_directories(message_cache_exit_child PRIVATE ${PROJECT_SOURCE_DIR})
set_target_properties(message_cache_exit_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(${target} message_cache_exit_child)
target_compile_definitions(${target} PRIVATE MESSAGE_CACHE_EXIT_CHILD="$<TARGET_FILE:message_cache_exit_child>")
