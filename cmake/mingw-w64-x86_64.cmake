# Cross build for 64-bit Windows with Debian's mingw-w64 compilers (the posix thread
# model, which std::thread and the C++20 library need). Use it for the Qt-free core:
#
#   cmake -S . -B build-win -G Ninja -DVAT7_WITH_QT=OFF \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The programs are linked statically (libstdc++, libgcc, winpthread), so a test binary
# or vat7-cli.exe runs on its own, under wine or copied to a Windows machine.
# ctest runs them under wine with a wine prefix of the build directory's own.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VAT7_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VAT7_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VAT7_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VAT7_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VAT7_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Every test and every program ctest starts goes through wine. The prefix lives in the
# build directory so that nothing outside it is touched; WINEDEBUG=-all keeps wine's
# own diagnostics out of the tests' output, and the .NET and HTML runtimes, which no
# program here needs, are not offered for installation when the prefix is created.
# Wine converts command lines and file names between Windows' UTF-16 and the Unix
# locale's encoding: under the C locale every non-ASCII letter is lost, so a UTF-8
# locale is set. Without a display wine opens no window of its own. wine-run.sh starts
# a program once more when wine could not start it at all (wine-silent-failures.log in
# the build directory lists every such start).
find_program(VAT7_WINE NAMES wine wine64)
if(VAT7_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C.UTF-8 WINEDEBUG=-all "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix"
      "WINEDLLOVERRIDES=mscoree,mshtml=" "VAT7_WINE_LOG=${CMAKE_BINARY_DIR}/wine-silent-failures.log"
      sh "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh" ${VAT7_WINE})
endif()
