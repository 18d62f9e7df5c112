target_link_libraries(${name} PRIVATE zirn_common_ui)
