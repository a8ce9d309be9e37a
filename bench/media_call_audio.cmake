# The sound of a call and a meeting: client driver processes on the real media client against the
# room in this process. Built only where the driver, the room and the media client are.
telvi_driver_bench(${name} TELVI_NO_MEDIA_CALL_AUDIO)
