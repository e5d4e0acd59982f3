# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package (scripts/package.sh): cpack -G DEB in a build configured
# with CMAKE_INSTALL_PREFIX=/usr.

set(KELVORA_PACKAGE_MAINTAINER "Kelvora developers <kelvora@example.org>"
    CACHE STRING "Maintainer named in the package and its changelog")

find_program(GZIP_EXECUTABLE gzip REQUIRED)

# Debian wants both in /usr/share/doc/<package>; other installs get the
# license statement and history there too.
set(KELVORA_PACKAGE_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/kelvora)
# string(TIMESTAMP) honours SOURCE_DATE_EPOCH, which package.sh sets from the
# last commit, so the same commit gives the same changelog.
string(TIMESTAMP KELVORA_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog CONTENT [=[
kelvora (@PROJECT_VERSION@) unstable; urgency=medium

  * Kelvora @PROJECT_VERSION@.

 -- @KELVORA_PACKAGE_MAINTAINER@  @KELVORA_CHANGELOG_DATE@
]=] @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${GZIP_EXECUTABLE} -9nkf ${PROJECT_BINARY_DIR}/packaging/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${KELVORA_PACKAGE_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvora)
set(CPACK_PACKAGE_VENDOR "Kelvora developers")
set(CPACK_PACKAGE_CONTACT "${KELVORA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "speaks Russian text and renders it into WAV files")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries' own dependencies do not bring: the voices' data, the
# Russian dictionary, a font with Cyrillic letters and the display plugins
# without which the window cannot open (Qt only recommends them).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "espeak-ng-data, hunspell-ru, fonts-liberation2 | fonts-dejavu-core, qt6-qpa-plugins")
# Speech goes through libpulse, which needs a server to talk to; desktops have
# one. Festival's recorded Russian voice is the natural-sounding one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pipewire-pulse | pulseaudio, festvox-ru")
# CPack puts the summary above this as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
Kelvora is a small window for speech therapists, audiologists,
phoneticians, psycholinguists and language learners. It speaks a typed
phrase with the eSpeak NG voices or Festival's recorded Russian voice at
a chosen rate, makes up nonsense words and speaks them, and renders
speech into WAV files: one phrase into a file, or every line of a text
file into a file named after that line. Its command line, kelvora-cli,
builds stimulus sets: pseudo-words that obey Russian phonotactics with a
chosen stress, files at studio rates levelled to one loudness, a Praat
TextGrid beside each file, and a CSV or JSON table of them.
]=])
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
