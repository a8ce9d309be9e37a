# The movie is made by the tests' writer.
target_sources(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/svga_writer.cpp)
target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR})
