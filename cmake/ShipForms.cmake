# The form templates of forms/ (*.7TF) copied once into the "forms" folder of the output
# folder that every program lands in (CMAKE_RUNTIME_OUTPUT_DIRECTORY), where
# "vat7-cli init" finds them in the build tree (installed, they are in share/vat7/forms).
# vat7_ship_forms(TARGET): TARGET needs them there.
file(GLOB vat7_form_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/forms/*.7TF)
set(vat7_form_outputs)
foreach(file IN LISTS vat7_form_files)
  get_filename_component(name ${file} NAME)
  set(output ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/forms/${name})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${output}
    DEPENDS ${file} VERBATIM)
  list(APPEND vat7_form_outputs ${output})
endforeach()
add_custom_target(vat7_forms ALL DEPENDS ${vat7_form_outputs})
unset(vat7_form_outputs)
unset(vat7_form_files)

function(vat7_ship_forms target)
  add_dependencies(${target} vat7_forms)
endfunction()
