# cadenzo_batch_script(SOURCE OUTPUT FOLDER): writes the batch converter's
# thin script SOURCE to OUTPUT (executable), its package folder set to
# FOLDER (absolute, or from the script's own folder). Written again when
# SOURCE changes; OUTPUT only when its text does.
function(cadenzo_batch_script source output folder)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  set(line "PACKAGE_FOLDER = \".\"")
  string(FIND "${text}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${source} sets no ${line}")
  endif()
  # A raw string: the folder's backslashes stay as they are.
  string(REPLACE "${line}" "PACKAGE_FOLDER = r\"\"\"${folder}\"\"\"" text "${text}")
  string(MD5 key "${output}")
  set(staged ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/batch_script_${key})
  file(WRITE ${staged} "${text}")
  configure_file(${staged} ${output} COPYONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)
endfunction()
