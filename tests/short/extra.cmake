# Starts Qt Multimedia's media integration (GStreamer): see TEST_FULL_UNWIND in tests/.
set(TEST_FULL_UNWIND ON)
