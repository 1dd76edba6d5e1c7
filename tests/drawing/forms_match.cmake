# Regenerates the form templates into a scratch directory and compares them with the
# committed ones: the script in forms/ and the files it wrote must not drift apart.
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND "${PYTHON}" "${FORMS}/make_forms.py" "${OUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make_forms.py failed: ${result}")
endif()
foreach(name "VAT-7(16)-1.7TF" "VAT-7(16)-2.7TF" "VAT-7(17)-1.7TF" "VAT-7(17)-2.7TF")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${FORMS}/${name}" "${OUT}/${name}"
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "forms/${name} differs from what forms/make_forms.py writes")
  endif()
endforeach()
