target_link_libraries(${name} PRIVATE ostrevo_ui)
