# SPDX-License-Identifier: GPL-3.0-or-later
# Programs live in <libdir>/kelvora, beside the files they read from their own
# folder, and are reached through a link in <bindir>.

set(KELVORA_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/kelvora)

# The link is relative so the tree can be moved (DESTDIR, packages). It is
# computed when installing, as --prefix may differ from the configured one,
# and goes through file(INSTALL) so it lands in install_manifest.txt.
function(kelvora_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${KELVORA_PROGRAM_DIR})
  set(name ${target})
  set(staging ${CMAKE_CURRENT_BINARY_DIR}/install-links)
  string(CONFIGURE [=[
    set(_kelvora_bindir "@CMAKE_INSTALL_BINDIR@")
    set(_kelvora_programdir "@KELVORA_PROGRAM_DIR@")
    foreach(_kelvora_dir _kelvora_bindir _kelvora_programdir)
      if(NOT IS_ABSOLUTE "${${_kelvora_dir}}")
        set(${_kelvora_dir} "${CMAKE_INSTALL_PREFIX}/${${_kelvora_dir}}")
      endif()
    endforeach()
    file(RELATIVE_PATH _kelvora_link "${_kelvora_bindir}" "${_kelvora_programdir}/@name@")
    file(MAKE_DIRECTORY "@staging@")
    file(CREATE_LINK "${_kelvora_link}" "@staging@/@name@" SYMBOLIC)
    file(INSTALL DESTINATION "${_kelvora_bindir}" TYPE PROGRAM FILES "@staging@/@name@")
  ]=] code @ONLY)
  install(CODE "${code}")
endfunction()
