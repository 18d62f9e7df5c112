target_link_libraries(${name} PRIVATE ostrevo_editor_core)
