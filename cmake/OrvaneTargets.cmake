# Helpers shared by every subsystem's CMakeLists.txt.
#
# The build stages a run tree that looks like an installation:
#   <build>/run/bin            the program and the libraries it links
#   <build>/run/bin/SDK        SDKInfo.xml, the adapter libraries and the play library
#   <build>/run/User           operator data (created empty)
#   <build>/run/Language       language files
#   <build>/run/Resources      style sheet and templates
# so the program started from run/bin finds ../User, ../Language and SDK/ as it would installed.

set(ORVANE_RUN_DIR "${CMAKE_BINARY_DIR}/run")
set(ORVANE_BIN_DIR "${ORVANE_RUN_DIR}/bin")
set(ORVANE_SDK_DIR "${ORVANE_BIN_DIR}/SDK")
set(ORVANE_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/..")

# Warnings as errors apply to our own code only.
add_library(orvane_warnings INTERFACE)
target_compile_options(orvane_warnings INTERFACE -Wall -Wextra -Werror)

# Adds each listed folder (relative to the current source dir) that has a CMakeLists.txt.
# With no list, every direct child folder that has one.
function(orvane_add_subdirectories)
  set(dirs ${ARGN})
  if(NOT dirs)
    file(GLOB children RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
    list(SORT children)
    set(dirs ${children})
  endif()
  foreach(dir IN LISTS dirs)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# Applies our warning set to a target of our own.
function(orvane_own_code target)
  target_link_libraries(${target} PRIVATE orvane_warnings)
endfunction()

# A shared library the program links (lands in run/bin).
function(orvane_program_library target)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${ORVANE_BIN_DIR}"
    RUNTIME_OUTPUT_DIRECTORY "${ORVANE_BIN_DIR}"
    BUILD_RPATH "\$ORIGIN"
    INSTALL_RPATH "\$ORIGIN")
  orvane_own_code(${target})
endfunction()

# A shared library loaded at run time from SDK/ (adapters, play library, vendor stand-ins).
# Its own folder is searched for its dependencies through RUNPATH $ORIGIN, so loading it never
# needs the process's working folder changed.
function(orvane_sdk_library target)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${ORVANE_SDK_DIR}"
    RUNTIME_OUTPUT_DIRECTORY "${ORVANE_SDK_DIR}"
    PREFIX "lib"
    BUILD_RPATH "\$ORIGIN"
    INSTALL_RPATH "\$ORIGIN")
  target_link_options(${target} PRIVATE -Wl,--enable-new-dtags)
  orvane_own_code(${target})
endfunction()

# An executable of the run tree (the program, devsim and other tools).
function(orvane_program_executable target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${ORVANE_BIN_DIR}"
    BUILD_RPATH "\$ORIGIN;\$ORIGIN/SDK")
  orvane_own_code(${target})
endfunction()

# Creates the run tree's folders and copies the static resources into it.
function(orvane_stage_run_tree)
  file(MAKE_DIRECTORY "${ORVANE_BIN_DIR}" "${ORVANE_SDK_DIR}" "${ORVANE_RUN_DIR}/User"
                      "${ORVANE_RUN_DIR}/Language" "${ORVANE_RUN_DIR}/Resources")
  file(GLOB_RECURSE resource_files RELATIVE "${ORVANE_SOURCE_ROOT}/resources"
       CONFIGURE_DEPENDS "${ORVANE_SOURCE_ROOT}/resources/*")
  set(staged "")
  foreach(rel IN LISTS resource_files)
    if(rel MATCHES "(^|/)\\.gitkeep$")
      continue()
    endif()
    set(src "${ORVANE_SOURCE_ROOT}/resources/${rel}")
    set(dst "${ORVANE_RUN_DIR}/${rel}")
    add_custom_command(OUTPUT "${dst}" COMMAND ${CMAKE_COMMAND} -E copy_if_different "${src}" "${dst}"
                       DEPENDS "${src}" VERBATIM)
    list(APPEND staged "${dst}")
  endforeach()
  add_custom_target(stage_run_tree ALL DEPENDS ${staged})
endfunction()
