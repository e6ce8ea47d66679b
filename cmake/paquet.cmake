# The Debian package: what it installs beside the programs, and how CPack
# makes it.

# Without a compiled key, the partner file decides: an example that trusts
# nobody is installed, for the administrator to fill (a conffile: an
# upgrade keeps the administrator's). With a compiled key, none is
# installed, since a partner file in place would decide instead of it.
if(CLE_ATTENDUE_FICHIER STREQUAL "")
    install(FILES doc/partenaires.exemple DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/signature-edifact
        RENAME partenaires PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(WRITE "${PROJECT_BINARY_DIR}/paquet/conffiles"
        "${CMAKE_INSTALL_FULL_SYSCONFDIR}/signature-edifact/partenaires\n")
    # Packed with its mode: 0644, whatever the builder's umask.
    file(CHMOD "${PROJECT_BINARY_DIR}/paquet/conffiles" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_BINARY_DIR}/paquet/conffiles")
endif()

# Debian package: the four programs, their manual pages and the example
# partner file, no key.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${NOM_DU_PAQUET})
set(CPACK_PACKAGE_VERSION ${VERSION_DU_PAQUET})
set(CPACK_PACKAGE_VENDOR "Signature EDIFACT")
set(CPACK_PACKAGE_CONTACT "Équipe signature EDIFACT <signature-edifact@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "signature et contrôle de signature des interchanges EDIFACT")
set(_description "Cinq programmes en ligne de commande :
 calculer_signature signe le premier groupe fonctionnel d'un interchange
 EDIFACT avec une clé RSA ; signer_interchange signe un interchange entier
 et y place l'AUTACK ; controler_signature vérifie la signature portée par
 l'AUTACK contre les clés du partenaire émetteur, données par le fichier
 des partenaires (/etc/signature-edifact/partenaires) ;
 recevoir_interchanges range les interchanges déposés par les partenaires,
 vérifiés, une seule fois, avec un journal, et peut leur répondre par un
 accusé de réception signé ; controler_accuse dit ce que prouve un tel
 accusé et quels envois en attendent encore un.")
if(NOM_DU_PAQUET STREQUAL "signature-edifact-demo")
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "signature EDIFACT, construction de démonstration")
    string(APPEND _description "
 .
 CONSTRUCTION DE DÉMONSTRATION : le vérificateur attend la clé de
 démonstration, dont la clé privée est publique. Ne pas utiliser pour de
 vrais échanges.")
    set(CPACK_DEBIAN_PACKAGE_CONFLICTS signature-edifact)
endif()
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${_description}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
# CPack makes its staging area's directories, and writes the package's
# members, under the builder's umask: the directories are set to 0755
# before packing and the members written again after, so that the package
# is the same whoever builds it.
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/droits_du_paquet.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/paquet_deterministe.cmake")
include(CPack)
