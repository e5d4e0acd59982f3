# SPDX-License-Identifier: GPL-3.0-or-later
# Festival and its speech tools as one imported target, Festival::Festival.
#
# Festival ships only as static archives (festival-dev, libestools-dev). We
# link copies of them in which the standard streams are renamed: Festival,
# SIOD and the speech tools print to stdout, stderr, std::cout and std::cerr
# directly in places no switch of theirs reaches (a SIOD error, a failed
# letter-to-sound rule), and in these copies those names point at streams the
# engine owns (src/engines/FestivalOutput.cpp). The rest of the program keeps
# the real ones, and no file descriptor of the process is touched. Their
# calloc is renamed too, to one that stays off malloc's lock
# (src/engines/FestivalAlloc.cpp).

find_path(FESTIVAL_INCLUDE_DIR festival.h PATH_SUFFIXES festival REQUIRED)
find_path(SPEECH_TOOLS_INCLUDE_DIR EST.h PATH_SUFFIXES speech_tools REQUIRED)
find_library(FESTIVAL_LIBRARY libFestival.a REQUIRED)
find_library(ESTOOLS_LIBRARY libestools.a REQUIRED)
find_library(ESTBASE_LIBRARY libestbase.a REQUIRED)
find_library(ESTSTRING_LIBRARY libeststring.a REQUIRED)
find_program(FESTIVAL_OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy REQUIRED)

# What the archives themselves need: the speech tools' audio output (ALSA,
# PulseAudio), their line editor (terminfo) and their OpenMP loops.
pkg_check_modules(FESTIVAL_SYSTEM REQUIRED IMPORTED_TARGET GLOBAL alsa libpulse-simple libpulse tinfo)
find_package(OpenMP REQUIRED COMPONENTS CXX)

set(_festival_syms ${CMAKE_CURRENT_LIST_DIR}/festival-streams.syms)
set(_festival_dir ${CMAKE_BINARY_DIR}/festival-libs)
set(_festival_outputs)
foreach(_lib FESTIVAL ESTOOLS ESTBASE ESTSTRING)
  get_filename_component(_name ${${_lib}_LIBRARY} NAME)
  set(_out ${_festival_dir}/${_name})
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_festival_dir}
    COMMAND ${FESTIVAL_OBJCOPY} --redefine-syms=${_festival_syms} ${${_lib}_LIBRARY} ${_out}
    DEPENDS ${${_lib}_LIBRARY} ${_festival_syms}
    COMMENT "Festival archive with its own streams: ${_name}"
    VERBATIM)
  list(APPEND _festival_outputs ${_out})
endforeach()
add_custom_target(festival_archives DEPENDS ${_festival_outputs})

add_library(Festival::Festival INTERFACE IMPORTED GLOBAL)
target_include_directories(Festival::Festival INTERFACE ${FESTIVAL_INCLUDE_DIR} ${SPEECH_TOOLS_INCLUDE_DIR})
# Festival's headers are old C++: keep their warnings out of ours.
set_target_properties(Festival::Festival PROPERTIES
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${FESTIVAL_INCLUDE_DIR};${SPEECH_TOOLS_INCLUDE_DIR}")
target_link_libraries(Festival::Festival INTERFACE
  ${_festival_outputs} PkgConfig::FESTIVAL_SYSTEM ${OpenMP_CXX_LIBRARIES})
add_dependencies(Festival::Festival festival_archives)
# Nothing of ours calls the renamed calloc: the linker is told to fetch it.
target_link_options(Festival::Festival INTERFACE "LINKER:--undefined=kelvora_festival_calloc")

# The archives as Debian ships them, streams and all: what the benchmarks
# measure the engine against.
add_library(Festival::Unchanged INTERFACE IMPORTED GLOBAL)
target_include_directories(Festival::Unchanged INTERFACE ${FESTIVAL_INCLUDE_DIR} ${SPEECH_TOOLS_INCLUDE_DIR})
set_target_properties(Festival::Unchanged PROPERTIES
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${FESTIVAL_INCLUDE_DIR};${SPEECH_TOOLS_INCLUDE_DIR}")
target_link_libraries(Festival::Unchanged INTERFACE ${FESTIVAL_LIBRARY} ${ESTOOLS_LIBRARY} ${ESTBASE_LIBRARY}
                      ${ESTSTRING_LIBRARY} PkgConfig::FESTIVAL_SYSTEM ${OpenMP_CXX_LIBRARIES})
