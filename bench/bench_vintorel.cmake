# The decoder program through its client, beside the ffmpeg command line.
if(TARGET vintorel_client AND TARGET Vintorel)
    target_link_libraries(${name} PRIVATE vintorel_client vintorel_decoder_core Qt6::Core)
    target_compile_definitions(${name} PRIVATE ZIRN_PROGRAM_BIN_DIR="${ZIRN_BIN_DIR}")
    add_dependencies(${name} Vintorel)
endif()
