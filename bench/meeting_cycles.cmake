# Meetings opened and left by a client driver process on the real media client, against the devservice's
# media room in this process. Built only where the driver, the room and the media client are.
telvi_driver_bench(${name} TELVI_NO_MEETING_CYCLES)
