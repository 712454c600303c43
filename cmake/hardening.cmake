# The flags Debian builds its packages with: dpkg-buildflags' hardening, all of it (position
# independent executables, the stack protector and stack clash protection, fortified C library calls,
# full RELRO with bind-now), and control-flow protection where the compiler has it. Optimisation and
# debug information stay the build type's. Without dpkg-buildflags the same flags are given here.
# dosutils_harden(TARGET) gives them to a target.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

set(DOSUTILS_HARDENING_COMPILE "")
set(DOSUTILS_HARDENING_LINK "")
find_program(DOSUTILS_DPKG_BUILDFLAGS dpkg-buildflags)
if(DOSUTILS_DPKG_BUILDFLAGS)
  # The environment's DEB_BUILD_MAINT_OPTIONS and DEB_*FLAGS_* still apply, as in a package build.
  if(DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
    set(maintainer_options "$ENV{DEB_BUILD_MAINT_OPTIONS}")
  else()
    set(maintainer_options "hardening=+all")
  endif()
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${maintainer_options}" ${DOSUTILS_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    foreach(flag ${flags})
      if(flag MATCHES "^-g" OR flag MATCHES "^-O" OR flag MATCHES "^-f(file|debug|macro)-prefix-map=")
        # The build type's optimisation and debug information, and this file's own prefix maps.
        continue()
      endif()
      if(kind STREQUAL "LDFLAGS")
        list(APPEND DOSUTILS_HARDENING_LINK ${flag})
      else()
        list(APPEND DOSUTILS_HARDENING_COMPILE ${flag})
      endif()
    endforeach()
  endforeach()
else()
  set(DOSUTILS_HARDENING_COMPILE -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection -Wformat
                                 -Werror=format-security)
  set(DOSUTILS_HARDENING_LINK -Wl,-z,relro -Wl,-z,now)
endif()

check_cxx_compiler_flag(-fstack-clash-protection DOSUTILS_HAS_STACK_CLASH_PROTECTION)
if(DOSUTILS_HAS_STACK_CLASH_PROTECTION AND NOT "-fstack-clash-protection" IN_LIST DOSUTILS_HARDENING_COMPILE)
  list(APPEND DOSUTILS_HARDENING_COMPILE -fstack-clash-protection)
endif()
list(FILTER DOSUTILS_HARDENING_COMPILE EXCLUDE REGEX "^-fcf-protection")
check_cxx_compiler_flag(-fcf-protection DOSUTILS_HAS_CF_PROTECTION)
if(DOSUTILS_HAS_CF_PROTECTION)
  list(APPEND DOSUTILS_HARDENING_COMPILE -fcf-protection)
  # The C library's start files (Scrt1.o, crti.o, crtn.o of a C library built without CET, as Debian
  # 12's is) lack the marking, and the linker then leaves it off the whole program. They call and
  # return as a shadow stack expects, so the program is marked as the rest of its code is. Their
  # _init has no branch target instruction; no Linux tracks indirect branches of a program yet.
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-Wl,-z,ibt,-z,shstk" DOSUTILS_HAS_CET_MARKING)
  if(DOSUTILS_HAS_CET_MARKING)
    list(APPEND DOSUTILS_HARDENING_LINK -Wl,-z,ibt,-z,shstk)
  endif()
endif()

# Level 3 of fortified calls also checks the sizes known only when the program runs (GCC 12 and
# later, with the C library's support since 2.34).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
  list(TRANSFORM DOSUTILS_HARDENING_COMPILE REPLACE "^-D_FORTIFY_SOURCE=.*" "-D_FORTIFY_SOURCE=3")
endif()

# Fortified calls need optimisation: a build without it (Debug) would only be warned at every file.
set(compile "")
foreach(flag ${DOSUTILS_HARDENING_COMPILE})
  if(flag MATCHES "^-D_FORTIFY_SOURCE")
    list(APPEND compile "$<$<NOT:$<CONFIG:Debug>>:${flag}>")
  else()
    list(APPEND compile ${flag})
  endif()
endforeach()
# Given to the library and the programs (dosutils_harden); the tests are built as before.
set(DOSUTILS_HARDENING_COMPILE_OPTIONS ${compile})
function(dosutils_harden target)
  target_compile_options(${target} PRIVATE ${DOSUTILS_HARDENING_COMPILE_OPTIONS})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE ${DOSUTILS_HARDENING_LINK})
  endif()
endfunction()

check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# Builds of one commit are the same wherever the source and the build folder lie.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
