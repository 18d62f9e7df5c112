target_link_libraries(${name} PRIVATE ostrevo_editor_core zirn_common_ui)
