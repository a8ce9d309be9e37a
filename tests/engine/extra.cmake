# Stand-ins for the app library, so AppHost is tested against real shared objects: a working entry, an entry
# returning no widget, and a library without the entry.
set(ENGINE_FIXTURE_DIR ${CMAKE_BINARY_DIR}/tests/engine_fixtures)
foreach(variant OK NULL NO_ENTRY)
  string(TOLOWER ${variant} variant_lower)
  set(fixture engine_fixture_${variant_lower})
  add_library(${fixture} SHARED ${dir}/fixture/app_fixture.cpp)
  target_compile_definitions(${fixture} PRIVATE ENGINE_APP_FIXTURE ENGINE_APP_FIXTURE_${variant})
  target_link_libraries(${fixture} PRIVATE engine Qt6::Widgets)
  set_target_properties(${fixture} PROPERTIES
    PREFIX ""
    OUTPUT_NAME app_${variant_lower}
    LIBRARY_OUTPUT_DIRECTORY ${ENGINE_FIXTURE_DIR})
  add_dependencies(${target} ${fixture})
endforeach()
target_compile_definitions(${target} PRIVATE ENGINE_FIXTURE_DIR="${ENGINE_FIXTURE_DIR}")
