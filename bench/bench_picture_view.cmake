target_link_libraries(${name} PRIVATE talvex_ui)
