# Run by cpack once the zip is made (CPACK_POST_BUILD_SCRIPTS): the zip's
# own SHA256SUMS, of the files as they are in it (signed where they are),
# written beside the zip too, so that it can be fetched and checked apart
# from the zip it vouches for.
# The zip is made in cpack's own folder and copied to CPACK_PACKAGE_DIRECTORY
# after this: the checksums go there, where the zip ends up.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(folder "${package}" DIRECTORY)
  set(unpacked "${folder}/_checksums")
  file(REMOVE_RECURSE "${unpacked}")
  file(ARCHIVE_EXTRACT INPUT "${package}" DESTINATION "${unpacked}" PATTERNS SHA256SUMS)
  file(COPY_FILE "${unpacked}/SHA256SUMS" "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS")
  file(REMOVE_RECURSE "${unpacked}")
endforeach()
