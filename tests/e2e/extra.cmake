# The whole program: the real host with the real app library beside it.
add_dependencies(test_e2e pelorin app devservice)
target_compile_definitions(test_e2e PRIVATE TELVI_PELORIN="$<TARGET_FILE:pelorin>")

# The client driver is a program of its own (one signed-in client per process), not part of the test
# executable that the folder's glob made.
list(FILTER sources EXCLUDE REGEX "/client_driver/")
set_property(TARGET test_e2e PROPERTY SOURCES ${sources})
add_executable(telvi_client_driver ${dir}/client_driver/client_driver.cpp)
target_link_libraries(telvi_client_driver PRIVATE appcore)
target_include_directories(telvi_client_driver PRIVATE ${PROJECT_SOURCE_DIR})
set_target_properties(telvi_client_driver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(test_e2e telvi_client_driver)
target_compile_definitions(test_e2e PRIVATE TELVI_CLIENT_DRIVER="$<TARGET_FILE:telvi_client_driver>")
