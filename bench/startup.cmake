# The baseline program the start-up benchmark compares the host program with.
add_executable(bench_startup_minimal_window ${CMAKE_CURRENT_SOURCE_DIR}/startup_window/minimal_window.cpp)
target_link_libraries(bench_startup_minimal_window PRIVATE engine Qt6::Widgets)
set_target_properties(bench_startup_minimal_window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_startup bench_startup_minimal_window pelorin)
