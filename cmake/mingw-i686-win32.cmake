# The same cross toolchain with the -win32 compilers of the same package: their libstdc++ and
# libgcc link no winpthreads, so a program made with them imports only what Windows XP exports.
# They lack std::thread and std::mutex, which the shipped program does not use.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake)
set(CMAKE_C_COMPILER   i686-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)
