# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads), run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GLIMMERHORN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GLIMMERHORN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GLIMMERHORN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${GLIMMERHORN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${GLIMMERHORN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Strict -std=c++17 hides M_PI and friends in the Windows headers; the Linux build has them.
set(CMAKE_C_FLAGS_INIT "-D_USE_MATH_DEFINES")
set(CMAKE_CXX_FLAGS_INIT "-D_USE_MATH_DEFINES")

# Static runtimes: the module and the test programs import only DLLs that every Windows has
# (no libstdc++-6.dll, libgcc_s_seh-1.dll or libwinpthread-1.dll beside them).
set(GLIMMERHORN_STATIC_RUNTIME "-static-libgcc -static-libstdc++ -static")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${GLIMMERHORN_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${GLIMMERHORN_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${GLIMMERHORN_STATIC_RUNTIME}")

# Test programs (and test discovery) run through wine64, headless, in a prefix of the build
# folder's own so that nothing outside it is touched.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
