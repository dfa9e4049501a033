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

# A signed release: TWQ_SIGN_CERT and TWQ_SIGN_KEY (PEM), or TWQ_SIGN_PKCS12
# with its password in the environment variable TWQ_SIGN_PASSWORD when
# cpack runs, and optionally TWQ_SIGN_TIMESTAMP_URL; none of them: unsigned.
set(TWQ_SIGN_CERT "" CACHE FILEPATH "Authenticode certificate (PEM) to sign the Windows programs with")
set(TWQ_SIGN_KEY "" CACHE FILEPATH "The private key (PEM) of TWQ_SIGN_CERT")
set(TWQ_SIGN_PKCS12 "" CACHE FILEPATH "Authenticode certificate and key (PKCS#12), its password in TWQ_SIGN_PASSWORD")
set(TWQ_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 timestamp server for the signatures")

# After every program and file of the zip is installed: the programs
# signed where a certificate is given, then the checksums of what the zip
# holds, in it and beside it.
function(twq_zip_checksums)
  get_property(files GLOBAL PROPERTY TWQ_ZIP_FILES)
  if(TWQ_SIGN_CERT OR TWQ_SIGN_KEY OR TWQ_SIGN_PKCS12)
    if(NOT TWQ_SIGN_PKCS12 AND NOT (TWQ_SIGN_CERT AND TWQ_SIGN_KEY))
      message(FATAL_ERROR "signing wants TWQ_SIGN_CERT and TWQ_SIGN_KEY together, or TWQ_SIGN_PKCS12")
    endif()
    find_program(TWQ_OSSLSIGNCODE osslsigncode REQUIRED)
    set(programs "")
    foreach(file IN LISTS files)
      if(file MATCHES "\\.exe$")
        list(APPEND programs ${file})
      endif()
    endforeach()
    foreach(path TWQ_SIGN_CERT TWQ_SIGN_KEY TWQ_SIGN_PKCS12)
      if(${path})
        get_filename_component(${path} "${${path}}" ABSOLUTE)
      endif()
    endforeach()
    install(CODE "set(twq_sign_files \"${programs}\")
                  set(twq_sign_cert \"${TWQ_SIGN_CERT}\")
                  set(twq_sign_key \"${TWQ_SIGN_KEY}\")
                  set(twq_sign_pkcs12 \"${TWQ_SIGN_PKCS12}\")
                  set(twq_sign_timestamp_url \"${TWQ_SIGN_TIMESTAMP_URL}\")
                  set(twq_sign_product \"Tarnwick queue tools\")
                  set(twq_osslsigncode \"${TWQ_OSSLSIGNCODE}\")")
    install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/sign_programs.cmake)
  endif()
  install(CODE "set(twq_zip_files \"${files}\")")
  install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/write_checksums.cmake)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/checksums_beside_package.cmake PARENT_SCOPE)
endfunction()
