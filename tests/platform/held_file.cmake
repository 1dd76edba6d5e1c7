# vat7-cli.exe meets a file that another program holds open without sharing it (the
# program that signs and sends a declaration holds the XML file so), run by ctest:
#   cmake -DCLI=<vat7-cli.exe> -DHOLD=<hold_file.exe> [-DEMULATOR=a|b|c] -DDEMO=<dir>
#         -DFORMS=<dir> -DWORK=<dir> -P held_file.cmake
# On a copy of the demo in a folder with Polish letters and a blank:
#   - the register held: exit 1, the reason "plik otwarty w innym programie", no XML file;
#   - the XML file held while a build would replace it: exit 1, the same reason, the old
#     file byte for byte, no temporary file left, nothing reported saved;
#   - released again, the same build replaces it.

cmake_minimum_required(VERSION 3.22)
foreach(var CLI HOLD DEMO FORMS WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "held_file: ${var} not given")
  endif()
endforeach()
string(REPLACE "|" ";" emulator "${EMULATOR}")

set(dir "${WORK}/Księgi Łódź")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${dir}")
file(GLOB files "${DEMO}/*.7QM" "${DEMO}/*.7TD" "${FORMS}/*.7TF")
file(COPY ${files} DESTINATION "${dir}")
set(xml "VAT-7(17)-2016-12-00.XML")

# A path as a Windows program is given it: wine shows the Unix root as drive Z:.
function(windows_path path out)
  if(path MATCHES "^/")
    string(REPLACE "/" "\\" path "Z:${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()
windows_path("${CLI}" cli)
windows_path("${dir}" windowsDir)

function(fail text)
  message(SEND_ERROR "${text}")
endfunction()

# build(NAME HELD): the build of December 2016, with HELD (a file of the folder, or
# nothing) held open without sharing while it runs; its status in NAME_status, its
# standard error in NAME_err.
function(build name held)
  set(command ${emulator})
  if(NOT held STREQUAL "")
    windows_path("${dir}/${held}" heldPath)
    list(APPEND command "${HOLD}" "${heldPath}")
  endif()
  execute_process(COMMAND ${command} "${cli}" --dir "${windowsDir}" --date 14-01-2017 build 2016 12 00 17
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  set(${name}_status "${status}" PARENT_SCOPE)
  set(${name}_err "${err}" PARENT_SCOPE)
endfunction()

function(no_temporary_file what)
  file(GLOB left "${dir}/~vat7-*.tmp")
  if(left)
    fail("${what}: a temporary file is left: ${left}")
  endif()
endfunction()

# The register held: read error, nothing written.
build(register "VAT.7QM")
if(NOT register_status STREQUAL "1")
  fail("register held: exit status ${register_status}, expected 1\n${register_err}")
endif()
if(NOT register_err MATCHES "E Błąd odczytu pliku \"VAT\\.7QM\": plik otwarty w innym programie\n")
  fail("register held: not named as held by another program:\n${register_err}")
endif()
file(GLOB written "${dir}/*.XML")
if(written)
  fail("register held: an XML file was written: ${written}")
endif()
no_temporary_file("register held")

# A previous declaration in place, then held while the build would replace it.
set(previous "previous declaration, kept byte for byte")
file(WRITE "${dir}/${xml}" "${previous}")
build(declaration "${xml}")
if(NOT declaration_status STREQUAL "1")
  fail("declaration held: exit status ${declaration_status}, expected 1\n${declaration_err}")
endif()
string(REPLACE "(" "\\(" xmlPattern "${xml}")
string(REPLACE ")" "\\)" xmlPattern "${xmlPattern}")
string(REPLACE "." "\\." xmlPattern "${xmlPattern}")
if(NOT declaration_err MATCHES "E Błąd zapisu pliku \"${xmlPattern}\": plik otwarty w innym programie\n")
  fail("declaration held: not named as held by another program:\n${declaration_err}")
endif()
if(declaration_err MATCHES "Zapis do")
  fail("declaration held: reported saved:\n${declaration_err}")
endif()
file(READ "${dir}/${xml}" kept)
if(NOT kept STREQUAL previous)
  fail("declaration held: the previous file changed:\n${kept}")
endif()
no_temporary_file("declaration held")

# Released, the same build replaces it: the holder was the only cause.
build(released "")
if(NOT released_status STREQUAL "0")
  fail("released: exit status ${released_status}, expected 0\n${released_err}")
endif()
file(READ "${dir}/${xml}" replaced)
if(replaced STREQUAL previous OR NOT replaced MATCHES "^<\\?xml")
  fail("released: the declaration was not replaced")
endif()
no_temporary_file("released")
