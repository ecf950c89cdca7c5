# The Windows program's resources: its icon, made at build time from the
# desktop entry's SVG (rsvg-convert draws each size, icotool packs them), and
# its VERSIONINFO from the project version.
#   kelvara_windows_resources(TARGET)
set(KELVARA_ICON_SIZES 16 24 32 48 64 128 256)

function(kelvara_windows_resources target)
  find_program(KELVARA_RSVG_CONVERT rsvg-convert)
  find_program(KELVARA_ICOTOOL icotool)
  if(NOT KELVARA_RSVG_CONVERT OR NOT KELVARA_ICOTOOL)
    message(FATAL_ERROR "The Windows program's icon needs rsvg-convert (librsvg2-bin) and icotool (icoutils)")
  endif()

  set(svg ${PROJECT_SOURCE_DIR}/assets/desktop/kelvara-piano.svg)
  set(dir ${CMAKE_BINARY_DIR}/windows-resources)
  set(KELVARA_ICON_FILE ${dir}/kelvara-piano.ico)
  set(commands)
  set(pictures)
  foreach(size ${KELVARA_ICON_SIZES})
    list(APPEND commands COMMAND ${KELVARA_RSVG_CONVERT} -w ${size} -h ${size} -o ${dir}/icon-${size}.png ${svg})
    # Windows keeps the largest size as PNG; the others as bitmaps, which
    # every version of Explorer reads.
    if(size EQUAL 256)
      list(APPEND pictures --raw=${dir}/icon-${size}.png)
    else()
      list(APPEND pictures ${dir}/icon-${size}.png)
    endif()
  endforeach()
  add_custom_command(
    OUTPUT ${KELVARA_ICON_FILE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    ${commands}
    COMMAND ${KELVARA_ICOTOOL} -c -o ${KELVARA_ICON_FILE} ${pictures}
    DEPENDS ${svg}
    VERBATIM)

  configure_file(${PROJECT_SOURCE_DIR}/assets/windows/kelvara-piano.rc.in ${dir}/kelvara-piano.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/kelvara-piano.rc)
  # windres reads the icon, which CMake's resource scan does not know of.
  set_source_files_properties(${dir}/kelvara-piano.rc PROPERTIES OBJECT_DEPENDS ${KELVARA_ICON_FILE})
endfunction()
