# ZL_VERSION: the one version of the build, for every program's --version and
# for the package. It is the project version; a build of anything but the
# release tag v<project version> gets the git description appended:
#   on the tag                      0.1.0
#   N commits after a release tag   0.1.0+N.g1a2b3c4
#   no release tag behind it        0.1.0+git<commits>.g1a2b3c4
# (commits counted from the root, so that later builds sort later in
# Debian's version order). Outside a git checkout it is the project version.
# The build is configured again when HEAD moves, so the version follows new
# commits without a manual reconfigure.
set(ZL_VERSION ${PROJECT_VERSION})
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD
    WORKING_DIRECTORY ${ZL_ROOT} OUTPUT_VARIABLE _zl_hash RESULT_VARIABLE _zl_rc
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(GIT_FOUND AND _zl_rc EQUAL 0)
  execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --long --match "v[0-9]*" HEAD
    WORKING_DIRECTORY ${ZL_ROOT} OUTPUT_VARIABLE _zl_describe RESULT_VARIABLE _zl_rc
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(_zl_rc EQUAL 0 AND _zl_describe MATCHES "^v(.+)-([0-9]+)-g([0-9a-f]+)$")
    set(_zl_tag ${CMAKE_MATCH_1})
    set(_zl_since ${CMAKE_MATCH_2})
    if(NOT _zl_tag STREQUAL PROJECT_VERSION)
      message(WARNING "the last release tag v${_zl_tag} is not the project version ${PROJECT_VERSION}")
    endif()
    if(NOT _zl_since EQUAL 0)
      set(ZL_VERSION "${PROJECT_VERSION}+${_zl_since}.g${_zl_hash}")
    endif()
  else()
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
      WORKING_DIRECTORY ${ZL_ROOT} OUTPUT_VARIABLE _zl_count OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    set(ZL_VERSION "${PROJECT_VERSION}+git${_zl_count}.g${_zl_hash}")
  endif()
  # Configure again when HEAD or the branch it is on moves.
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path HEAD
    WORKING_DIRECTORY ${ZL_ROOT} OUTPUT_VARIABLE _zl_head_file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} symbolic-ref -q HEAD
    WORKING_DIRECTORY ${ZL_ROOT} OUTPUT_VARIABLE _zl_ref OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(_zl_watch ${_zl_head_file})
  if(_zl_ref)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path ${_zl_ref}
      WORKING_DIRECTORY ${ZL_ROOT} OUTPUT_VARIABLE _zl_ref_file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    list(APPEND _zl_watch ${_zl_ref_file})
  endif()
  foreach(f ${_zl_watch})
    get_filename_component(f ${f} ABSOLUTE BASE_DIR ${ZL_ROOT})
    if(EXISTS ${f})
      set_property(DIRECTORY ${ZL_ROOT} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${f})
    endif()
  endforeach()
endif()
message(STATUS "zlpack version ${ZL_VERSION}")
