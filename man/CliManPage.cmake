# SPDX-License-Identifier: GPL-3.0-or-later
# Writes corrivo-cli.1: the template with the program's own help texts
# (corrivo-cli --help, batch --help, reconcile --help, delete-columns
# --help) set in as sections, so the man page and --help never disagree:
# both come from the commands' option declarations.
#   cmake -DCLI=… -DTEMPLATE=… -DOUTPUT=… -DPROJECT_VERSION=… -DCORRIVO_RELEASE_DATE=…
#         -DCMAKE_INSTALL_FULL_DOCDIR=… -P CliManPage.cmake
set(help "")
foreach(section "COMMANDS;--help" "BATCH;batch;--help" "RECONCILE;reconcile;--help" "DELETE-COLUMNS;delete-columns;--help")
  list(POP_FRONT section title)
  execute_process(COMMAND ${CLI} ${section} OUTPUT_VARIABLE text ERROR_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${CLI} ${section} failed (${rc}): ${text}")
  endif()
  # roff: a backslash is written \e, a line starting with . or ' is protected.
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(APPEND help ".SH ${title}\n.nf\n${text}.fi\n")
endforeach()
set(CORRIVO_CLI_HELP "${help}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
