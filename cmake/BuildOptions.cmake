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

# Undefined behaviour stops the program like an address error does, so a test cannot pass over it.
set(TELVI_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
# The instrumentation confuses g++'s flow analysis into "may be used uninitialized" on moved or assigned
# std::optional<QString> members; the normal build keeps the warning, so real cases are still caught there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(TELVI_SANITIZE_COMPILE_FLAGS ${TELVI_SANITIZE_FLAGS} -Wno-maybe-uninitialized)
else()
  set(TELVI_SANITIZE_COMPILE_FLAGS ${TELVI_SANITIZE_FLAGS})
endif()
if(TELVI_SANITIZE STREQUAL "input")
  # Only the targets that read outside input are instrumented (telvi_sanitize_input below). Every other
  # source compiles exactly as in the normal build, so the compiler cache hands its objects over and this
  # build costs only those targets; the programs link the sanitizers' runtime.
  add_link_options(${TELVI_SANITIZE_FLAGS})
elseif(TELVI_SANITIZE)
  add_compile_options(${TELVI_SANITIZE_COMPILE_FLAGS})
  add_link_options(${TELVI_SANITIZE_FLAGS})
endif()

# Marks a target as code that reads outside input (the JSON reader, frames from the socket, HTTP replies,
# message contents and the rows laid out from them, pictures, what the devservice reads from its clients):
# instrumented also where only that code is.
function(telvi_sanitize_input target)
  if(TELVI_SANITIZE STREQUAL "input")
    target_compile_options(${target} PRIVATE ${TELVI_SANITIZE_COMPILE_FLAGS})
  endif()
endfunction()

# Debug information is a third of a file's compile cost and most of a link's: line tables suffice for the
# stack traces of the crash log and the sanitizers; full information is for a debugger session.
if(NOT TELVI_DEBUG_INFO MATCHES "^(none|line|full)$")
  message(FATAL_ERROR "TELVI_DEBUG_INFO must be none, line or full (not '${TELVI_DEBUG_INFO}')")
endif()
foreach(config RELWITHDEBINFO RELEASE DEBUG)
  string(REGEX REPLACE "(^| )-g[0-9]*( |$)" " " flags "${CMAKE_CXX_FLAGS_${config}}")
  string(STRIP "${flags}" flags)
  if(TELVI_DEBUG_INFO STREQUAL "line")
    string(APPEND flags " -g1")
  elseif(TELVI_DEBUG_INFO STREQUAL "full")
    string(APPEND flags " -g")
  endif()
  set(CMAKE_CXX_FLAGS_${config} "${flags}")
endforeach()

# Unity builds: each target's sources compiled in batches of TELVI_UNITY_BATCH, so the standard library, Qt
# and JSON headers are parsed once per batch instead of once per file. Names private to a file must not clash
# with another file's (docs/building.md).
if(TELVI_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${TELVI_UNITY_BATCH})
endif()

# lld links the app library in half the CPU time of the BFD linker (docs/building.md).
find_program(TELVI_LLD ld.lld)
if(TELVI_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# The programs that link the app library load it at run time, so a change inside the library does not relink
# them (a change of what a program itself uses recompiles its own sources, which relinks it).
set(CMAKE_LINK_DEPENDS_NO_SHARED ON)

# __FILE__ and source locations (GoogleTest's failure lines, the diagnostics log) relative to the tree, so a
# unit compiles alike in every checkout and the compiler cache serves a fresh clone.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
