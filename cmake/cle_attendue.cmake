# The expected key fixed at the build, if any: read from its PEM file in its
# canonical form, the demo key told apart, and what may be installed with it.

# Demo key pair: public material for the demo and the tests, never for real
# exchanges.
set(CLE_ATTENDUE_DEMO "${PROJECT_SOURCE_DIR}/demo/cle_publique_demo.pem")

# The expected partner key, read by a small program built now against the
# same library: a key is known by what it is (its DER SubjectPublicKeyInfo
# as the library encodes it), never by how its file spells it, so that no
# other encoding of the demo key passes for a partner's. It is pinned in
# that canonical Base64 form, the one the signers put in the accreditation.
try_compile(_cle_canonique_construite "${PROJECT_BINARY_DIR}/cle_canonique"
    "${PROJECT_SOURCE_DIR}/cmake/cle_canonique.cpp"
    LINK_LIBRARIES OpenSSL::Crypto
    CXX_STANDARD 20
    OUTPUT_VARIABLE _sortie_cle_canonique
    COPY_FILE "${PROJECT_BINARY_DIR}/cle_canonique/cle_canonique")
if(NOT _cle_canonique_construite)
    message(FATAL_ERROR "Construction du lecteur de clé publique impossible :\n${_sortie_cle_canonique}")
endif()

# Gives, for a PEM public key file, the canonical Base64 text of the key
# (392 characters for a 2048-bit RSA key) in variable, and its SHA-256
# fingerprint in variable_EMPREINTE.
function(lire_cle_publique_base64 fichier_cle variable)
    get_filename_component(fichier "${fichier_cle}" ABSOLUTE)
    if(NOT EXISTS "${fichier}" OR IS_DIRECTORY "${fichier}")
        message(FATAL_ERROR "Clé attendue : fichier introuvable : ${fichier}")
    endif()
    execute_process(COMMAND "${PROJECT_BINARY_DIR}/cle_canonique/cle_canonique" "${fichier}"
        OUTPUT_VARIABLE sortie ERROR_VARIABLE erreur RESULT_VARIABLE statut)
    string(REGEX MATCH "^([A-Za-z0-9+/=]+)\n([0-9a-f]+)\n$" _lignes "${sortie}")
    if(NOT statut EQUAL 0 OR NOT _lignes)
        message(FATAL_ERROR "Clé attendue : ${erreur}")
    endif()
    string(LENGTH "${CMAKE_MATCH_1}" longueur)
    if(NOT longueur EQUAL 392)
        message(FATAL_ERROR "Clé attendue : ${fichier} : la forme DER fait ${longueur} caractères en Base64 ; "
                            "392 sont attendus (clé publique RSA 2048 bits, SubjectPublicKeyInfo)")
    endif()
    set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    set(${variable}_EMPREINTE "${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()

set(CLE_ATTENDUE_FICHIER "${CLE_ATTENDUE_DEMO}"
    CACHE FILEPATH "Clé publique RSA 2048 bits attendue du partenaire (PEM, BEGIN PUBLIC KEY)")
option(SIGNATURE_CLE_DE_DEMONSTRATION
    "Construction de démonstration assumée : installer et empaqueter un vérificateur qui attend la clé de démonstration"
    OFF)
# The paquet preset empties the key at every configure: a package trusts
# no compiled key, only the partner file the administrator fills; a site
# that wants one compiled gives it on the command line each time, never
# left over in a cache.
option(SIGNATURE_PAQUET "Construction du paquet : sans clé compilée, sauf celle donnée" OFF)
set(_exemple_cle "cmake --preset paquet -DCLE_ATTENDUE_FICHIER=/chemin/cle_publique_partenaire.pem")
if(CLE_ATTENDUE_FICHIER STREQUAL "" AND NOT SIGNATURE_PAQUET)
    set(CLE_ATTENDUE_FICHIER "${CLE_ATTENDUE_DEMO}" CACHE FILEPATH
        "Clé publique RSA 2048 bits attendue du partenaire (PEM, BEGIN PUBLIC KEY)" FORCE)
endif()
lire_cle_publique_base64("${CLE_ATTENDUE_DEMO}" _base64_demo)
if(CLE_ATTENDUE_FICHIER STREQUAL "")
    set(_base64_configuree "")
    message(STATUS "Clé attendue : aucune compilée ; le fichier des partenaires décide")
else()
    lire_cle_publique_base64("${CLE_ATTENDUE_FICHIER}" _base64_configuree)
    message(STATUS "Clé attendue : ${CLE_ATTENDUE_FICHIER}, empreinte SHA-256 : ${_base64_configuree_EMPREINTE}")
endif()
set(NOM_DU_PAQUET signature-edifact)
set(VERSION_DU_PAQUET "${PROJECT_VERSION}")
# Whoever holds the demo private key (everyone: it is in this repository)
# could sign for the partner: nothing installable trusts that key unless
# the builder says it is a demo build, which then shows in its name.
if(_base64_configuree STREQUAL _base64_demo)
    if(SIGNATURE_CLE_DE_DEMONSTRATION)
        set(NOM_DU_PAQUET signature-edifact-demo)
        set(VERSION_DU_PAQUET "${PROJECT_VERSION}~demo")
        message(WARNING "Construction de démonstration : le vérificateur attend la clé de démonstration, "
                        "dont la clé privée est publique. Ni ce paquet ni ces programmes ne doivent servir à de vrais échanges.")
    else()
        set(_refus "Le vérificateur attend la clé de démonstration (demo/cle_publique_demo.pem), dont la clé privée est publique : n'importe qui pourrait signer à la place du partenaire. Installation et paquet refusés. Donnez la clé publique du partenaire à la configuration, par exemple : ${_exemple_cle} ; pour une construction de démonstration assumée, ajoutez -DSIGNATURE_CLE_DE_DEMONSTRATION=ON.")
        # For a package, at once, before anything is built.
        if(SIGNATURE_PAQUET)
            message(FATAL_ERROR "${_refus}")
        endif()
        message(STATUS "Clé attendue : clé de démonstration (tests et démonstration seulement ; "
                       "installation et paquet refusés sans -DSIGNATURE_CLE_DE_DEMONSTRATION=ON)")
        # First of the install rules, so that nothing is installed; and,
        # for cpack, read before it builds anything.
        install(CODE "message(FATAL_ERROR \"${_refus}\")")
        file(WRITE "${PROJECT_BINARY_DIR}/paquet_refuse.cmake" "message(FATAL_ERROR [=[${_refus}]=])\n")
        set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/paquet_refuse.cmake")
    endif()
endif()
