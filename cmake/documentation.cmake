# The manual pages, the copyright and the changelog, as Debian wants them.

# Manual pages compressed as Debian wants them, reproducibly (gzip -n: no
# name, no date inside); the copyright and the changelog beside them.
find_program(GZIP gzip REQUIRED)
set(_pages_compressees)
foreach(page controler_signature calculer_signature signer_interchange recevoir_interchanges controler_accuse)
    set(_page_gz "${PROJECT_BINARY_DIR}/doc/${page}.1.gz")
    add_custom_command(OUTPUT "${_page_gz}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/doc"
        COMMAND ${GZIP} -9nc "${PROJECT_SOURCE_DIR}/doc/${page}.1" > "${_page_gz}"
        DEPENDS "${PROJECT_SOURCE_DIR}/doc/${page}.1" VERBATIM)
    list(APPEND _pages_compressees "${_page_gz}")
endforeach()
configure_file(doc/changelog.in "${PROJECT_BINARY_DIR}/doc/changelog" @ONLY)
set(_changelog_gz "${PROJECT_BINARY_DIR}/doc/changelog.gz")
add_custom_command(OUTPUT "${_changelog_gz}"
    COMMAND ${GZIP} -9nc "${PROJECT_BINARY_DIR}/doc/changelog" > "${_changelog_gz}"
    DEPENDS "${PROJECT_BINARY_DIR}/doc/changelog" VERBATIM)
add_custom_target(documentation ALL DEPENDS ${_pages_compressees} "${_changelog_gz}")
install(FILES ${_pages_compressees} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES doc/copyright "${_changelog_gz}" DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${NOM_DU_PAQUET})
