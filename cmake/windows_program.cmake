# What every Windows program of the project carries: a version resource
# with the project's version and an embedded manifest (run as the invoking
# user, the supported Windows versions). Also static, with nothing to copy
# beside it, and installed into the zip.
#
# twq_windows_program(TARGET "File description")
function(twq_windows_program target description)
  set(TWQ_PROGRAM ${target})
  set(TWQ_DESCRIPTION "${description}")
  set(TWQ_MANIFEST "${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest.in ${TWQ_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  # windres reads the manifest while compiling the resource script.
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS ${TWQ_MANIFEST})
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++ -s)
  install(TARGETS ${target} RUNTIME DESTINATION .)
  set_property(GLOBAL APPEND PROPERTY TWQ_ZIP_FILES ${target}.exe)
endfunction()

# After every program and file of the zip is installed: their checksums.
function(twq_zip_checksums)
  get_property(files GLOBAL PROPERTY TWQ_ZIP_FILES)
  install(CODE "set(twq_zip_files \"${files}\")")
  install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/write_checksums.cmake)
endfunction()
