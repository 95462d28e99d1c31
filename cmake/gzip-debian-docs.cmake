# Run by CPack on its staging tree: Debian policy wants manual pages and
# the changelog compressed with gzip -9n (no name or time stamp inside).
file(GLOB_RECURSE docs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/labels.1"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/changelog")
foreach(doc IN LISTS docs)
  execute_process(COMMAND gzip -9nf "${doc}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${doc}")
  endif()
endforeach()
