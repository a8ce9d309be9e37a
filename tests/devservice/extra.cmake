# The program itself is started by the tests of its command line and data folder.
add_dependencies(${target} devservice)
# The media room's signalling (built where the signal schema is), against a recording engine (tests/e2e carries
# the media).
if(TARGET telvi_signal_proto)
  target_link_libraries(${target} PRIVATE devservice_media)
else()
  list(FILTER sources EXCLUDE REGEX "/media_room_[^/]*$|/recording_media_engine\\.h$")
  set_property(TARGET ${target} PROPERTY SOURCES ${sources})
endif()
