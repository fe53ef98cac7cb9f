# Build-time program data: functions that turn the editable sources in data/
# (ANSI art, text bitmap fonts, binary files) into C++ constants through the
# data compiler `datac` (tools/datac). Call them from the CMakeLists.txt that
# creates the target; each adds a generated .cpp and .h to it and regenerates
# them whenever the source or datac changes.
#
# Every constant is `extern const std::array<std::uint8_t, N> Name;` in the
# namespace given (default `zl`), declared in the header
#   ${PROJECT_BINARY_DIR}/generated/<dir>/<name>.h
# where <dir> is the calling directory relative to the repository root and
# <name> the constant's name in lower case with underscores; include it as
# "<dir>/<name>.h" (MenuScreen called from apply/ -> "apply/menu_screen.h").
#
#   zl_screen(<target> NAME <Name> SOURCE <file.ans> ROWS <n>
#             [FILL <char,attr>] [SAUCE_NAME <Name>] [NAMESPACE <ns>])
#       an 80 x n ScreenImage (n * 160 bytes); SAUCE_NAME adds a second
#       constant holding the file's 128-byte SAUCE record.
#   zl_packed(<target> NAME <Name> SOURCE <file.ans> ROWS <n> [SIZE <bytes>]
#             [NAMESPACE <ns>] [OPTIONS <more datac packed options>...])
#       a packed screen, padded to exactly SIZE bytes when given.
#   zl_font(<target> NAME <Name> SOURCE <file.txt> HEIGHT <h> [NAMESPACE <ns>])
#       a 256-glyph font of h bytes per glyph.
#   zl_embed(<target> NAME <Name> SOURCE <file>... [NAMESPACE <ns>])
#       any files' bytes, one after the other.
#   zl_form_font(<target> [NAMESPACE <ns>])    FormFont, 8 x 14 (3584 bytes)
#   zl_viewer_font(<target> [NAMESPACE <ns>])  ViewerFont, 8 x 16 (4096 bytes)
#
# Relative SOURCE paths are taken from the calling directory. See
# data/FORMATS.md for the conventions of the sources.

# Where the generated files of the calling directory go, and a constant's file
# name stem.
function(_zl_data_paths name out_dir out_stem out_include_dir)
  file(RELATIVE_PATH rel ${ZL_ROOT} ${CMAKE_CURRENT_SOURCE_DIR})
  if(rel STREQUAL "")
    set(rel "root")
  endif()
  string(REGEX REPLACE "([a-z0-9])([A-Z])" "\\1_\\2" stem "${name}")
  string(TOLOWER "${stem}" stem)
  set(${out_dir} ${PROJECT_BINARY_DIR}/generated/${rel} PARENT_SCOPE)
  set(${out_stem} ${stem} PARENT_SCOPE)
  set(${out_include_dir} ${rel} PARENT_SCOPE)
endfunction()

function(_zl_data_source path out)
  if(IS_ABSOLUTE "${path}")
    set(${out} "${path}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_CURRENT_SOURCE_DIR}/${path}" PARENT_SCOPE)
  endif()
endfunction()

# zl_embed: the common last step of every function above.
function(zl_embed target)
  cmake_parse_arguments(ARG "" "NAME;NAMESPACE" "SOURCE" ${ARGN})
  if(NOT ARG_NAME OR NOT ARG_SOURCE)
    message(FATAL_ERROR "zl_embed(${target}): NAME and SOURCE are required")
  endif()
  if(NOT ARG_NAMESPACE)
    set(ARG_NAMESPACE zl)
  endif()
  _zl_data_paths(${ARG_NAME} dir stem include_dir)
  set(inputs "")
  foreach(s ${ARG_SOURCE})
    _zl_data_source("${s}" abs)
    list(APPEND inputs "${abs}")
  endforeach()
  add_custom_command(
    OUTPUT ${dir}/${stem}.cpp ${dir}/${stem}.h
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND datac embed ${inputs} ${dir}/${stem}.cpp --name ${ARG_NAME} --namespace ${ARG_NAMESPACE}
            --header ${dir}/${stem}.h --include-as ${include_dir}/${stem}.h
    DEPENDS datac ${inputs}
    COMMENT "Embedding ${ARG_NAME}"
    VERBATIM)
  target_sources(${target} PRIVATE ${dir}/${stem}.cpp ${dir}/${stem}.h)
  target_include_directories(${target} PUBLIC ${PROJECT_BINARY_DIR}/generated)
endfunction()

function(zl_screen target)
  cmake_parse_arguments(ARG "" "NAME;SOURCE;ROWS;FILL;SAUCE_NAME;NAMESPACE" "" ${ARGN})
  if(NOT ARG_NAME OR NOT ARG_SOURCE OR NOT ARG_ROWS)
    message(FATAL_ERROR "zl_screen(${target}): NAME, SOURCE and ROWS are required")
  endif()
  _zl_data_paths(${ARG_NAME} dir stem include_dir)
  _zl_data_source("${ARG_SOURCE}" src)
  set(options --rows ${ARG_ROWS})
  if(ARG_FILL)
    list(APPEND options --fill ${ARG_FILL})
  endif()
  set(outputs ${dir}/${stem}.bin)
  if(ARG_SAUCE_NAME)
    _zl_data_paths(${ARG_SAUCE_NAME} sauce_dir sauce_stem sauce_include_dir)
    list(APPEND options --sauce-out ${sauce_dir}/${sauce_stem}.bin)
    list(APPEND outputs ${sauce_dir}/${sauce_stem}.bin)
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND datac screen ${src} ${dir}/${stem}.bin ${options}
    DEPENDS datac ${src}
    COMMENT "Drawing screen ${ARG_NAME}"
    VERBATIM)
  zl_embed(${target} NAME ${ARG_NAME} SOURCE ${dir}/${stem}.bin NAMESPACE "${ARG_NAMESPACE}")
  if(ARG_SAUCE_NAME)
    zl_embed(${target} NAME ${ARG_SAUCE_NAME} SOURCE ${sauce_dir}/${sauce_stem}.bin NAMESPACE "${ARG_NAMESPACE}")
  endif()
endfunction()

function(zl_packed target)
  cmake_parse_arguments(ARG "" "NAME;SOURCE;ROWS;SIZE;NAMESPACE" "OPTIONS" ${ARGN})
  if(NOT ARG_NAME OR NOT ARG_SOURCE OR NOT ARG_ROWS)
    message(FATAL_ERROR "zl_packed(${target}): NAME, SOURCE and ROWS are required")
  endif()
  _zl_data_paths(${ARG_NAME} dir stem include_dir)
  _zl_data_source("${ARG_SOURCE}" src)
  set(options --rows ${ARG_ROWS} ${ARG_OPTIONS})
  if(ARG_SIZE)
    list(APPEND options --size ${ARG_SIZE})
  endif()
  add_custom_command(
    OUTPUT ${dir}/${stem}.bin
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND datac packed ${src} ${dir}/${stem}.bin ${options}
    DEPENDS datac ${src}
    COMMENT "Packing screen ${ARG_NAME}"
    VERBATIM)
  zl_embed(${target} NAME ${ARG_NAME} SOURCE ${dir}/${stem}.bin NAMESPACE "${ARG_NAMESPACE}")
endfunction()

function(zl_font target)
  cmake_parse_arguments(ARG "" "NAME;SOURCE;HEIGHT;NAMESPACE" "" ${ARGN})
  if(NOT ARG_NAME OR NOT ARG_SOURCE OR NOT ARG_HEIGHT)
    message(FATAL_ERROR "zl_font(${target}): NAME, SOURCE and HEIGHT are required")
  endif()
  _zl_data_paths(${ARG_NAME} dir stem include_dir)
  _zl_data_source("${ARG_SOURCE}" src)
  add_custom_command(
    OUTPUT ${dir}/${stem}.bin
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND datac font ${src} ${dir}/${stem}.bin --height ${ARG_HEIGHT}
    DEPENDS datac ${src}
    COMMENT "Compiling font ${ARG_NAME}"
    VERBATIM)
  zl_embed(${target} NAME ${ARG_NAME} SOURCE ${dir}/${stem}.bin NAMESPACE "${ARG_NAMESPACE}")
endfunction()

function(zl_form_font target)
  cmake_parse_arguments(ARG "" "NAMESPACE" "" ${ARGN})
  zl_font(${target} NAME FormFont SOURCE ${ZL_ROOT}/data/fonts/form-8x14.txt HEIGHT 14 NAMESPACE "${ARG_NAMESPACE}")
endfunction()

function(zl_viewer_font target)
  cmake_parse_arguments(ARG "" "NAMESPACE" "" ${ARGN})
  zl_font(${target} NAME ViewerFont SOURCE ${ZL_ROOT}/data/fonts/viewer-8x16.txt HEIGHT 16 NAMESPACE "${ARG_NAMESPACE}")
endfunction()
