# Cross-build for Windows x86-64 with Debian's MinGW-w64 (POSIX thread model, for std::thread):
#   cmake -S core -B build-windows -DCMAKE_TOOLCHAIN_FILE=core/cmake/mingw-w64-x86_64.cmake
# The tests then run under Wine through CTest (see wine-executer.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MOVARA_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MOVARA_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MOVARA_TRIPLET}-g++-posix)
set(CMAKE_ASM_COMPILER ${MOVARA_TRIPLET}-gcc-posix)
set(CMAKE_RC_COMPILER ${MOVARA_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MOVARA_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ run-time libraries and the thread library are linked in: the programs run
# without MinGW's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# CTest (and test discovery) run the .exe files under Wine, in a prefix of the build folder.
find_program(MOVARA_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(MOVARA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-executer.sh")
endif()
