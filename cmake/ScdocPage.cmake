# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DSCDOC=… -DGZIP=… -DSOURCE=page.1.scd -DOUTPUT=page.1.gz -P ScdocPage.cmake
# gzip -n leaves out name and time, so the same source gives the same bytes.
execute_process(COMMAND ${SCDOC} COMMAND ${GZIP} -9n
                INPUT_FILE ${SOURCE} OUTPUT_FILE ${OUTPUT}.tmp RESULTS_VARIABLE results)
if(NOT results MATCHES "^0;0$")
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "scdoc could not turn ${SOURCE} into a man page (${results})")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
