target_link_libraries(${name} PRIVATE sovrant_core)
# The photo-like test picture comes from the picture-file test fixtures.
target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/common/tests)
