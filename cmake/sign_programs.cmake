# Run at install time (and so when cpack builds the zip), before the
# checksums: each program in twq_sign_files signed in place with
# Authenticode (SHA-256) by osslsigncode, its version resource and manifest
# kept. The certificate is twq_sign_cert with twq_sign_key (PEM), or
# twq_sign_pkcs12 with its password in the environment variable
# TWQ_SIGN_PASSWORD, handed to osslsigncode on its standard input so that
# it never stands on a command line. A timestamp server is asked where
# twq_sign_timestamp_url names one.
set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
foreach(name IN LISTS twq_sign_files)
  set(program "${folder}/${name}")
  set(args sign -h sha256 -n "${twq_sign_product}")
  if(twq_sign_pkcs12)
    list(APPEND args -pkcs12 "${twq_sign_pkcs12}" -readpass -)
  else()
    list(APPEND args -certs "${twq_sign_cert}" -key "${twq_sign_key}")
  endif()
  if(twq_sign_timestamp_url)
    list(APPEND args -ts "${twq_sign_timestamp_url}")
  endif()
  list(APPEND args -in "${program}" -out "${program}.signed")
  file(REMOVE "${program}.signed")
  if(twq_sign_pkcs12)
    # printf is the shell's own: the password is read from the environment.
    execute_process(COMMAND sh -c "printf %s \"$TWQ_SIGN_PASSWORD\" | \"$0\" \"$@\"" "${twq_osslsigncode}" ${args}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  else()
    execute_process(COMMAND "${twq_osslsigncode}" ${args} RESULT_VARIABLE result OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
  endif()
  if(NOT result EQUAL 0)
    file(REMOVE "${program}.signed")
    message(FATAL_ERROR "cannot sign ${name}: ${output}")
  endif()
  file(RENAME "${program}.signed" "${program}")
  message(STATUS "Signed: ${program}")
endforeach()
