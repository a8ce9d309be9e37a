# The client under measure is the client driver, a program of its own (built with the tests).
if(TARGET telvi_client_driver)
  add_dependencies(bench_chat_read_memory telvi_client_driver)
  target_compile_definitions(bench_chat_read_memory PRIVATE
    TELVI_CLIENT_DRIVER="$<TARGET_FILE:telvi_client_driver>")
else()
  set_target_properties(bench_chat_read_memory PROPERTIES EXCLUDE_FROM_ALL ON)
  target_compile_definitions(bench_chat_read_memory PRIVATE TELVI_CLIENT_DRIVER="")
endif()
