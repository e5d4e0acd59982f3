# SPDX-License-Identifier: GPL-3.0-or-later
# Every <dir>/<name>.<section>.scd becomes <name>.<section>.gz in
# man/man<section>, and every <dir>/<language>/<name>.<section>.scd its
# translation in man/<language>/man<section>, so a new page or language
# needs no new rule.

find_program(SCDOC_EXECUTABLE scdoc REQUIRED)
find_program(GZIP_EXECUTABLE gzip REQUIRED)

function(kelvora_man_pages dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.scd ${dir}/*/*.scd)
  set(pages)
  foreach(source IN LISTS sources)
    get_filename_component(page ${source} NAME_WLE)
    if(NOT page MATCHES "\\.([1-9])[a-z]*$")
      message(FATAL_ERROR "${source}: a man page source is named <name>.<section>.scd")
    endif()
    set(section ${CMAKE_MATCH_1})
    file(RELATIVE_PATH relative ${dir} ${source})
    get_filename_component(language ${relative} DIRECTORY)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/man)
    set(destination ${CMAKE_INSTALL_MANDIR}/man${section})
    if(language)
      set(folder ${folder}/${language})
      set(destination ${CMAKE_INSTALL_MANDIR}/${language}/man${section})
    endif()
    # Ninja makes an output's folder itself; Makefiles do not.
    file(MAKE_DIRECTORY ${folder})
    set(output ${folder}/${page}.gz)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DSCDOC=${SCDOC_EXECUTABLE} -DGZIP=${GZIP_EXECUTABLE}
              -DSOURCE=${source} -DOUTPUT=${output} -P ${PROJECT_SOURCE_DIR}/cmake/ScdocPage.cmake
      DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/ScdocPage.cmake
      COMMENT "Man page ${relative}" VERBATIM)
    install(FILES ${output} DESTINATION ${destination})
    list(APPEND pages ${output})
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${pages})
endfunction()
