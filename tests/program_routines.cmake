# The programs' sources are compiled in again for the in-process tests and the fuzz targets (their
# one main is not among them).
set(PROGRAM_ROUTINES "")
foreach(program ${DOSUTILS_PROGRAMS})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${program}/*.cpp)
  list(APPEND PROGRAM_ROUTINES ${sources})
endforeach()
