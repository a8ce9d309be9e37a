# ZXing-cpp reads the drawn QR codes back in the tests; the app itself only draws them.
find_package(ZXing REQUIRED)
target_link_libraries(${target} PRIVATE ZXing::ZXing)
