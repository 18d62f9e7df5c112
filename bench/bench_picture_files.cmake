target_link_libraries(${name} PRIVATE zirn_common)
# The photo-like test picture comes from the picture-file test fixtures.
target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/common/tests)
# The fair floor decodes with libjpeg-turbo directly.
find_package(JPEG REQUIRED)
target_link_libraries(${name} PRIVATE JPEG::JPEG)
