# The load run of the devservice's media room: client driver processes on the real media client against the
# room in this process. Built only where the driver, the room and the media client are.
telvi_driver_bench(${name} TELVI_NO_MEDIA_LOAD)
