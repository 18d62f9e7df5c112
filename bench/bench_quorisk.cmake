target_link_libraries(${name} PRIVATE quorisk_ui zirn_common_ui)
# The photo-like test picture and the JPEG writer come from the picture-file test fixtures.
target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/common/tests)
find_package(JPEG REQUIRED)
target_link_libraries(${name} PRIVATE JPEG::JPEG)
