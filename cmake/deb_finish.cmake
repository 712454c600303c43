# Run by CPack once it has made the Debian package (CPACK_POST_BUILD_SCRIPTS). CPack writes no
# Built-Using field, and gives the archive's members and the folders it makes itself the modes of the
# umask it runs under. The package is made again by dpkg-deb from what CPack put in it, as Debian's
# own tools make one: the field naming the C++ runtime linked into the programs (its source package
# and version as installed now, packaging/runtime_built_using.sh), every file and folder readable by
# all and writable by its owner only, the archive's members of fixed modes.
function(run)
  execute_process(COMMAND ${ARGN} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endfunction()

set(built_using "")
if(CPACK_DOSUTILS_RUNTIME_LINKED_IN)
  execute_process(COMMAND bash ${CPACK_DOSUTILS_SOURCE_DIR}/packaging/runtime_built_using.sh ${CPACK_DOSUTILS_COMPILER}
                  OUTPUT_VARIABLE built_using OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
foreach(package ${CPACK_PACKAGE_FILES})
  set(tree ${package}.tree)
  file(REMOVE_RECURSE ${tree})
  run(dpkg-deb --raw-extract ${package} ${tree})
  if(built_using)
    file(READ ${tree}/DEBIAN/control control)
    string(REPLACE "\nDescription:" "\nBuilt-Using: ${built_using}\nDescription:" control "${control}")
    file(WRITE ${tree}/DEBIAN/control "${control}")
  endif()
  run(chmod -R u=rwX,go=rX ${tree})
  run(dpkg-deb --root-owner-group --build ${tree} ${package})
  file(REMOVE_RECURSE ${tree})
endforeach()
