# Run by CPack on the staged tree before it is packed: what Debian's policy asks of a package
# that a plain install does not need.
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
if(NOT IS_DIRECTORY ${root}/bin)
  message(FATAL_ERROR "no staged programs below ${root}")
endif()

file(GLOB programs ${root}/bin/*)
foreach(program ${programs})
  execute_process(COMMAND ${CPACK_SITEGARNER_STRIP} --strip-unneeded --remove-section=.comment
                          --remove-section=.note ${program}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "strip ${program} failed")
  endif()
endforeach()

# -n leaves the name and time out of the header, so the same page gives the same bytes.
function(sg_gzip source target)
  execute_process(COMMAND ${CPACK_SITEGARNER_GZIP} -9 -n -c ${source}
                  OUTPUT_FILE ${target} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${source} failed")
  endif()
  file(CHMOD ${target} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

file(GLOB pages ${root}/share/man/man*/*.[1-9])
foreach(page ${pages})
  sg_gzip(${page} ${page}.gz)
  file(REMOVE ${page})
endforeach()

set(doc ${root}/share/doc/${CPACK_PACKAGE_NAME})
file(MAKE_DIRECTORY ${doc})
file(COPY_FILE ${CPACK_SITEGARNER_COPYRIGHT} ${doc}/copyright)
file(CHMOD ${doc}/copyright PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
sg_gzip(${CPACK_SITEGARNER_CHANGELOG} ${doc}/changelog.Debian.gz)
