# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DXGETTEXT=… -DSOURCE_DIR=… -DVERSION=… -DOUTPUT=kelvora.pot -P Pot.cmake
# The messages marked in src/ with Tr() and N_(), file names relative to the
# source tree so the template reads the same from any build folder.
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h)
list(SORT sources)
execute_process(COMMAND ${XGETTEXT} --language=C++ --from-code=UTF-8 --keyword=Tr --keyword=N_
                        --add-comments=TRANSLATORS: --no-wrap --package-name=Kelvora --package-version=${VERSION}
                        --msgid-bugs-address=kelvora@example.org -o ${OUTPUT} ${sources}
                WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "xgettext could not collect the messages (${result})")
endif()
