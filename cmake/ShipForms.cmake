# vat7_ship_forms(TARGET): the form templates of forms/ (*.7TF) copied into a "forms"
# folder beside the program TARGET builds, where "vat7-cli init" finds them in the build
# tree (installed, they are in share/vat7/forms).
function(vat7_ship_forms target)
  get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT dir)
    get_target_property(dir ${target} BINARY_DIR)
  endif()
  file(GLOB files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/forms/*.7TF)
  set(outputs)
  foreach(file IN LISTS files)
    get_filename_component(name ${file} NAME)
    add_custom_command(OUTPUT ${dir}/forms/${name}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${dir}/forms/${name}
      DEPENDS ${file} VERBATIM)
    list(APPEND outputs ${dir}/forms/${name})
  endforeach()
  add_custom_target(${target}_forms DEPENDS ${outputs})
  add_dependencies(${target} ${target}_forms)
endfunction()
