# The whole-client harnesses of fuzz/app/: each links the app library and the devservice of the build that
# includes this file. In the fuzz configuration (TELVI_FUZZ) those are built with the sanitizers and the
# app with coverage; in the normal configuration (clang only) they are the test build's own libraries, and
# only the harness itself is instrumented: what the quick run of scripts/test uses (scripts/fuzz --smoke).
file(GLOB FUZZ_APP_HARNESSES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
foreach(src IN LISTS FUZZ_APP_HARNESSES)
  get_filename_component(name ${src} NAME_WE)
  add_executable(fuzz_${name} ${src})
  target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(fuzz_${name} PRIVATE app devservice_lib)
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endforeach()
