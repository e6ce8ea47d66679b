# Run by CPack once the package is made: its members are written again in
# the same order with ar's deterministic mode (mode 0644, no owner, no
# date), since CPack gives them the modes the builder's umask left, and the
# package's bytes must not depend on who builds it.
find_program(AR_DETERMINISTE ar REQUIRED)
foreach(_paquet IN LISTS CPACK_PACKAGE_FILES)
    if(NOT _paquet MATCHES "\\.deb$")
        continue()
    endif()
    set(_membres_dossier "${_paquet}.membres")
    file(REMOVE_RECURSE "${_membres_dossier}")
    file(MAKE_DIRECTORY "${_membres_dossier}")
    execute_process(COMMAND "${AR_DETERMINISTE}" t "${_paquet}" OUTPUT_VARIABLE _membres COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE "\n$" "" _membres "${_membres}")
    string(REPLACE "\n" ";" _membres "${_membres}")
    execute_process(COMMAND "${AR_DETERMINISTE}" x "${_paquet}" WORKING_DIRECTORY "${_membres_dossier}"
        COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE "${_paquet}")
    execute_process(COMMAND "${AR_DETERMINISTE}" rcD "${_paquet}" ${_membres} WORKING_DIRECTORY "${_membres_dossier}"
        COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${_membres_dossier}")
endforeach()
