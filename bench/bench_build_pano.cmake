target_link_libraries(${name} PRIVATE talvex_core)
if(TARGET Vintorel)
    add_dependencies(${name} Vintorel)
endif()
