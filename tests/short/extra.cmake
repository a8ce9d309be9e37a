# Starts Qt Multimedia's media integration (GStreamer): see TEST_FULL_UNWIND in tests/.
set(TEST_FULL_UNWIND ON)
# Sanitized with the full unwinder its players' many allocations make the program take several times its
# normal 5 minutes (600 s was not enough on 2026-12-17).
if(TELVI_SANITIZE)
  set(TEST_TIMEOUT 1500)
endif()
