# Compiler flags shared by every configuration: warnings, warnings as errors (TELVI_WERROR), the
# AddressSanitizer + UndefinedBehaviorSanitizer build (TELVI_SANITIZE) and what only one compiler accepts.

add_compile_options(-Wall -Wextra)
if(TELVI_WERROR)
  add_compile_options(-Werror)
endif()

# g++ 12 still needs coroutines switched on; clang has them with C++20 and rejects the flag.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fcoroutines)
endif()

if(TELVI_SANITIZE)
  # Undefined behaviour stops the program like an address error does, so a test cannot pass over it.
  set(TELVI_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${TELVI_SANITIZE_FLAGS})
  add_link_options(${TELVI_SANITIZE_FLAGS})
  # The instrumentation confuses g++'s flow analysis into "may be used uninitialized" on moved or assigned
  # std::optional<QString> members; the normal build keeps the warning, so real cases are still caught there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()
