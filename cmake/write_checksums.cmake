# Run at install time (and so when cpack builds the zip): SHA256SUMS beside
# the installed files named in twq_zip_files, in the format sha256sum -c
# reads.
set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(sums "")
foreach(name IN LISTS twq_zip_files)
  file(SHA256 "${folder}/${name}" hash)
  string(APPEND sums "${hash}  ${name}\n")
endforeach()
file(WRITE "${folder}/SHA256SUMS" "${sums}")
