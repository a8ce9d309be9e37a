# The sound of a call and a meeting: client driver processes on the real media client against the
# room in this process. Built only where the driver, the room and the media client are.
if(TARGET telvi_client_driver AND TARGET devservice_media AND TARGET media_ffi_adapter)
  # The driver's process wrapper (tests/support) reports a driver that does not answer through GoogleTest.
  find_package(GTest REQUIRED)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  target_link_libraries(bench_${name} PRIVATE devservice_media GTest::gtest Qt6::Test)
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(bench_${name} PRIVATE TELVI_CLIENT_DRIVER="$<TARGET_FILE:telvi_client_driver>")
  add_dependencies(bench_${name} telvi_client_driver)
else()
  target_compile_definitions(bench_${name} PRIVATE TELVI_NO_MEDIA_CALL_AUDIO)
endif()
