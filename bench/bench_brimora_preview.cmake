target_link_libraries(${name} PRIVATE brimora_core)
