# A cross build for Windows runs its tests (and any build step that runs a built program) under
# Wine, in a Wine prefix of the build directory's own: scripts/wine-run.sh creates it on first use.
# scripts/test.sh keeps a wineserver running across the tests (wine-run.sh --start-server).

if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(KAVOR_WINE_PREFIX "${PROJECT_BINARY_DIR}/wineprefix")
    set(CMAKE_CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/wine-run.sh;${KAVOR_WINE_PREFIX}")
endif()
