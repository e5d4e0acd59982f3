# SPDX-License-Identifier: GPL-3.0-or-later
# Every po/<language>.po becomes <build>/locale/<language>/LC_MESSAGES/kelvora.mo,
# checked by msgfmt, installed to <localedir>/<language>/LC_MESSAGES, so a new
# language needs no new rule. The target kelvora-pot writes po/kelvora.pot
# afresh from the sources' Tr() and N_() marks and merges it into each .po.

find_program(XGETTEXT_EXECUTABLE xgettext REQUIRED)
find_program(MSGFMT_EXECUTABLE msgfmt REQUIRED)
find_program(MSGMERGE_EXECUTABLE msgmerge REQUIRED)

set(KELVORA_BUILD_LOCALEDIR ${PROJECT_BINARY_DIR}/locale)

function(kelvora_translations dir)
  file(GLOB catalogues CONFIGURE_DEPENDS ${dir}/*.po)
  set(outputs)
  set(merges)
  foreach(po IN LISTS catalogues)
    get_filename_component(language ${po} NAME_WE)
    set(folder ${KELVORA_BUILD_LOCALEDIR}/${language}/LC_MESSAGES)
    add_custom_command(OUTPUT ${folder}/kelvora.mo
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${MSGFMT_EXECUTABLE} --check -o ${folder}/kelvora.mo ${po}
      DEPENDS ${po} COMMENT "Catalogue ${language}" VERBATIM)
    install(FILES ${folder}/kelvora.mo DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
    list(APPEND outputs ${folder}/kelvora.mo)
    list(APPEND merges COMMAND ${MSGMERGE_EXECUTABLE} --quiet --update --backup=none --no-wrap ${po} ${dir}/kelvora.pot)
  endforeach()
  add_custom_target(translations ALL DEPENDS ${outputs})
  add_custom_target(kelvora-pot
    COMMAND ${CMAKE_COMMAND} -DXGETTEXT=${XGETTEXT_EXECUTABLE} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DVERSION=${PROJECT_VERSION} -DOUTPUT=${dir}/kelvora.pot -P ${PROJECT_SOURCE_DIR}/cmake/Pot.cmake
    ${merges}
    COMMENT "po/kelvora.pot from the sources, merged into each catalogue" VERBATIM)
endfunction()
