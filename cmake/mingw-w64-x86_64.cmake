# Cross-compiling for 64-bit Windows with mingw-w64 (Debian: g++-mingw-w64-x86-64).
# The programs are linked statically, so that incdeps.exe runs on its own,
# and CTest runs them under wine (Debian: wine64) through wine-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(INCDEPS_MINGW_PREFIX x86_64-w64-mingw32)
# The posix-threads variant, so that the whole of the C++ thread library is
# there for the tests, which start threads of their own.
set(CMAKE_C_COMPILER ${INCDEPS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${INCDEPS_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${INCDEPS_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${INCDEPS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
