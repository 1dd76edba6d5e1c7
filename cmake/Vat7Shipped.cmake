include_guard(GLOBAL)
# vat7_ship_beside_programs(TARGET FOLDER FILE...): the FILEs copied once into FOLDER of the
# output folder that every program of the build lands in (CMAKE_RUNTIME_OUTPUT_DIRECTORY),
# where the programs look for what ships with them; TARGET (built by default) makes the
# copies, and whatever needs them depends on it.
function(vat7_ship_beside_programs target folder)
  set(outputs)
  foreach(file IN LISTS ARGN)
    get_filename_component(name ${file} NAME)
    set(output ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${folder}/${name})
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${output}
      DEPENDS ${file} VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
