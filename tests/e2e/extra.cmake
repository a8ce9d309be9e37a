# The whole program: the real host with the real app library beside it.
add_dependencies(test_e2e pelorin app devservice)
target_compile_definitions(test_e2e PRIVATE TELVI_PELORIN="$<TARGET_FILE:pelorin>")
