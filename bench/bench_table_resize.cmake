target_link_libraries(${name} PRIVATE talvex_core)
# libswscale's area scaler, the reference it is timed against.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_SWSCALE REQUIRED IMPORTED_TARGET libswscale libavutil)
target_link_libraries(${name} PRIVATE PkgConfig::BENCH_SWSCALE)
