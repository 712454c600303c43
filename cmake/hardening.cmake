# The flags Debian builds its packages with: dpkg-buildflags' hardening, all of it (position
# independent executables, the stack protector and stack clash protection, fortified C library calls,
# full RELRO with bind-now), and control-flow protection where the compiler has it. Optimisation and
# debug information stay the build type's. Without dpkg-buildflags the same flags are given here.
# A packager's build gives its own flags in CPPFLAGS, CXXFLAGS and LDFLAGS (debian/rules gets them
# from dpkg-buildflags): when any of them is set as the build folder is first configured, they are
# the build's flags for good (CMake keeps CXXFLAGS and LDFLAGS in CMAKE_CXX_FLAGS and
# CMAKE_EXE_LINKER_FLAGS, CPPFLAGS is kept in DOSUTILS_CPPFLAGS and added here), dpkg-buildflags is
# not asked, and of the flags below only those that the environment's do not already set are added.
# dosutils_harden(TARGET) gives them to a target.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

set(DOSUTILS_HARDENING_COMPILE "")
set(DOSUTILS_HARDENING_LINK "")
if(NOT DEFINED DOSUTILS_FLAGS_FROM_ENVIRONMENT)
  if("$ENV{CPPFLAGS}$ENV{CXXFLAGS}$ENV{LDFLAGS}" STREQUAL "")
    set(from_environment OFF)
  else()
    set(from_environment ON)
  endif()
  set(DOSUTILS_FLAGS_FROM_ENVIRONMENT ${from_environment} CACHE BOOL
      "The build's flags are CPPFLAGS, CXXFLAGS and LDFLAGS of the environment it was first configured in")
  set(DOSUTILS_CPPFLAGS "$ENV{CPPFLAGS}" CACHE STRING "The preprocessor flags of a build whose flags are the environment's")
endif()
set(DOSUTILS_ENVIRONMENT_FLAGS "")
if(DOSUTILS_FLAGS_FROM_ENVIRONMENT)
  foreach(kind CPPFLAGS CXX_FLAGS EXE_LINKER_FLAGS)
    if(kind STREQUAL "CPPFLAGS")
      separate_arguments(flags UNIX_COMMAND "${DOSUTILS_CPPFLAGS}")
    else()
      separate_arguments(flags UNIX_COMMAND "${CMAKE_${kind}}")
    endif()
    set(environment_${kind} ${flags})
    list(APPEND DOSUTILS_ENVIRONMENT_FLAGS ${flags})
  endforeach()
endif()
find_program(DOSUTILS_DPKG_BUILDFLAGS dpkg-buildflags)
if(DOSUTILS_FLAGS_FROM_ENVIRONMENT)
  # CMake leaves CPPFLAGS out; debhelper adds them to CXXFLAGS, and then they are not added again.
  foreach(flag ${environment_CPPFLAGS})
    if(NOT flag IN_LIST environment_CXX_FLAGS)
      add_compile_options(${flag})
    endif()
  endforeach()
elseif(DOSUTILS_DPKG_BUILDFLAGS)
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
  # 12's is) lack the marking, and the linker then leaves it off the whole program. Their code calls
  # and returns as a shadow stack expects, so the program is marked for one. It is not marked for
  # indirect branch tracking: their _init, which the dynamic loader calls through a pointer, does not
  # begin with a branch target instruction. Where they have the marking, the linker finds both itself.
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-Wl,-z,shstk" DOSUTILS_HAS_SHADOW_STACK_MARKING)
  if(DOSUTILS_HAS_SHADOW_STACK_MARKING)
    list(APPEND DOSUTILS_HARDENING_LINK -Wl,-z,shstk)
  endif()
endif()

# Level 3 of fortified calls also checks the sizes known only when the program runs (GCC 12 and
# later, with the C library's support since 2.34).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
  list(TRANSFORM DOSUTILS_HARDENING_COMPILE REPLACE "^-D_FORTIFY_SOURCE=.*" "-D_FORTIFY_SOURCE=3")
endif()

# Nothing the environment's flags already set is given twice: the same flag, a level of fortified
# calls the environment chose (or undefined), or control-flow protection of another kind.
set(environment_sets "")
foreach(flag ${DOSUTILS_ENVIRONMENT_FLAGS})
  string(REGEX REPLACE "^-([DU])_FORTIFY_SOURCE.*" "_FORTIFY_SOURCE" flag "${flag}")
  string(REGEX REPLACE "^-f(no-)?cf-protection.*" "-fcf-protection" flag "${flag}")
  list(APPEND environment_sets ${flag})
endforeach()
foreach(list_name DOSUTILS_HARDENING_COMPILE DOSUTILS_HARDENING_LINK)
  set(kept "")
  foreach(flag ${${list_name}})
    string(REGEX REPLACE "^-D_FORTIFY_SOURCE.*" "_FORTIFY_SOURCE" what "${flag}")
    string(REGEX REPLACE "^-fcf-protection.*" "-fcf-protection" what "${what}")
    if(NOT what IN_LIST environment_sets)
      list(APPEND kept ${flag})
    endif()
  endforeach()
  set(${list_name} ${kept})
endforeach()
# The programs are marked for a shadow stack only where their code is compiled for one: a packager's
# -fcf-protection=none or =branch, which comes last, leaves the marking off.
set(shadow_stack_code OFF)
foreach(flag ${DOSUTILS_ENVIRONMENT_FLAGS} ${DOSUTILS_HARDENING_COMPILE})
  if(flag MATCHES "^-fcf-protection(=full|=return)?$")
    set(shadow_stack_code ON)
  elseif(flag MATCHES "^-f(no-)?cf-protection")
    set(shadow_stack_code OFF)
  endif()
endforeach()
if(NOT shadow_stack_code)
  list(REMOVE_ITEM DOSUTILS_HARDENING_LINK -Wl,-z,shstk)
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
foreach(flag -ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
  if(NOT flag IN_LIST DOSUTILS_ENVIRONMENT_FLAGS)
    add_compile_options(${flag})
  endif()
endforeach()
