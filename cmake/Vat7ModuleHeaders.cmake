# vat7_module_headers(TARGET DIR): makes the public headers of a module visible, as
# "DIR/name.h", to TARGET and to the targets that link it, and to no other target.
#
# The project root is no include path: a module that does not link another one cannot
# include its headers. Each module gets an include folder of its own in the build tree
# with one small forwarding header per public header of DIR (the headers directly in
# the folder, not in its subfolders); the forwarding header includes the source header
# by its full path, so the compiler's messages and an editor's navigation name the real
# file. Forwarding headers are rewritten only when their text changes.
#
# vat7_module_headers(TARGET DIR ONLY NAME...) publishes only the named headers of DIR,
# vat7_module_headers(TARGET DIR EXCEPT NAME...) all but those: two modules of one folder.
function(vat7_module_headers target dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "ONLY;EXCEPT")
  set(root ${CMAKE_BINARY_DIR}/module_headers/${target})
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/${dir} ${PROJECT_SOURCE_DIR}/${dir}/*.h)
  if(arg_ONLY)
    set(headers ${arg_ONLY})
  endif()
  if(arg_EXCEPT)
    list(REMOVE_ITEM headers ${arg_EXCEPT})
  endif()
  file(GLOB stale RELATIVE ${root}/${dir} ${root}/${dir}/*.h)
  foreach(header IN LISTS stale)
    if(NOT header IN_LIST headers)
      file(REMOVE ${root}/${dir}/${header})
    endif()
  endforeach()
  foreach(header IN LISTS headers)
    file(CONFIGURE OUTPUT ${root}/${dir}/${header}
         CONTENT "#pragma once\n#include \"${PROJECT_SOURCE_DIR}/${dir}/${header}\"\n" @ONLY)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
