target_link_libraries(${name} PRIVATE ostrevo_core)
target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/ostrevo/tests ${CMAKE_SOURCE_DIR}/common/tests)
