target_link_libraries(${name} PRIVATE mirelka_ui)
