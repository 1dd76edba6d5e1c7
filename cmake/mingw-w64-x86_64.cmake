# Cross build for 64-bit Windows with Debian's mingw-w64 compilers (the posix thread
# model, which std::thread and the C++20 library need).
#
# The Qt-free core (the "windows" preset):
#
#   cmake --preset windows -B build-windows
#
# The whole program, the window and printing included, with Qt, libxml2 and OpenSSL
# built for Windows by scripts/windows-deps (their folders in VAT7_WINDOWS_PREFIXES;
# OpenSSL's also in OPENSSL_ROOT_DIR, where find_package(OpenSSL) looks first):
#
#   eval "$(scripts/windows-deps --paths)"
#   cmake --preset windows -B build-windows -DVAT7_WITH_QT=ON \
#         "-DVAT7_WINDOWS_PREFIXES=$QT_PREFIX;$LIBXML2_PREFIX;$OPENSSL_PREFIX;$CURL_PREFIX" \
#         "-DOPENSSL_ROOT_DIR=$OPENSSL_PREFIX"
#
# Without Qt the programs are linked statically (libstdc++, libgcc, winpthread), so a test
# binary or vat7-cli.exe runs on its own. With Qt they use the compiler's runtime DLLs,
# as Qt's own DLLs do: one C++ runtime in the process. ctest runs every program under
# wine with a wine prefix of the build directory's own.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VAT7_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VAT7_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VAT7_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VAT7_MINGW_TRIPLET}-windres)

# Folders of libraries built for Windows (Qt, libxml2, OpenSSL), searched like the
# compiler's own: find_package and find_library look below them and nowhere on this
# machine (the mode ONLY below).
set(VAT7_WINDOWS_PREFIXES "" CACHE STRING "Folders of Qt, libxml2, OpenSSL and curl built for Windows (scripts/windows-deps)")
# Seen by the try_compile projects too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VAT7_WINDOWS_PREFIXES)

set(CMAKE_FIND_ROOT_PATH /usr/${VAT7_MINGW_TRIPLET} ${VAT7_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt for Windows runs its code generators (moc, uic) from the machine's own Qt of the
# same version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

if(NOT VAT7_WITH_QT)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()

# Every test and every program ctest starts goes through wine. The prefix lives in the
# build directory so that nothing outside it is touched; WINEDEBUG=-all keeps wine's
# own diagnostics out of the tests' output, and the .NET and HTML runtimes, which no
# program here needs, are not offered for installation when the prefix is created.
# Wine converts command lines and file names between Windows' UTF-16 and the Unix
# locale's encoding: under the C locale every non-ASCII letter is lost, so a UTF-8
# locale is set. Without a display wine opens no window of its own. wine-run.sh starts
# a program once more when wine could not start it at all (wine-silent-failures.log in
# the build directory lists every such start).
#
# VAT7_DLL_PATH (WINEPATH) lets the programs find the DLLs they are linked with where
# they were built: the compiler's runtime, Qt's, libxml2's and OpenSSL's. Qt's plugins
# are found beside Qt's DLLs.
find_program(VAT7_WINE NAMES wine wine64)
if(VAT7_WINE)
  set(vat7_dll_dirs "")
  set(vat7_qt_env "")
  if(VAT7_WITH_QT)
    # Qt's offscreen platform on Windows knows only the fonts of one folder: the ones
    # the build lays beside the programs.
    set(vat7_qt_env "QT_QPA_FONTDIR=${CMAKE_BINARY_DIR}/bin/fonts")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                    OUTPUT_VARIABLE vat7_runtime_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(vat7_runtime_dir "${vat7_runtime_dll}" DIRECTORY)
    list(APPEND vat7_dll_dirs "${vat7_runtime_dir}" /usr/${VAT7_MINGW_TRIPLET}/lib)
    foreach(prefix IN LISTS VAT7_WINDOWS_PREFIXES)
      list(APPEND vat7_dll_dirs "${prefix}/bin")
    endforeach()
  endif()
  # Colon-separated; wine-run.sh gives them to wine as Windows names on drive Z:.
  string(REPLACE ";" ":" vat7_dll_path "${vat7_dll_dirs}")
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C.UTF-8 WINEDEBUG=-all "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix"
      "WINEDLLOVERRIDES=mscoree,mshtml=" "VAT7_WINE_LOG=${CMAKE_BINARY_DIR}/wine-silent-failures.log"
      "VAT7_DLL_PATH=${vat7_dll_path}" ${vat7_qt_env} sh "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh" ${VAT7_WINE})
endif()
