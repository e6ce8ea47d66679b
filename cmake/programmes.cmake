# The verifying programs with an expected key compiled in, as the build
# defines them and as the tests define twins of them under other keys.

# Gives a program the expected partner key, compiled in as cle_attendue.hpp
# (its canonical Base64 text, and whether it is the demo key); an empty
# fichier_cle fixes none: a partner file decides. Editing the key file
# reconfigures and rebuilds.
function(fixer_cle_attendue cible fichier_cle)
    lire_cle_publique_base64("${CLE_ATTENDUE_DEMO}" CLE_DEMONSTRATION_BASE64)
    set(CLE_ATTENDUE_DE_DEMONSTRATION false)
    if(fichier_cle STREQUAL "")
        set(CLE_ATTENDUE_BASE64 "")
        set(CLE_ATTENDUE_SOURCE "(aucune clé)")
    else()
        get_filename_component(fichier "${fichier_cle}" ABSOLUTE)
        lire_cle_publique_base64("${fichier}" CLE_ATTENDUE_BASE64)
        if(CLE_ATTENDUE_BASE64 STREQUAL CLE_DEMONSTRATION_BASE64)
            set(CLE_ATTENDUE_DE_DEMONSTRATION true)
        endif()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${fichier}")
        set(CLE_ATTENDUE_SOURCE "${fichier}")
    endif()
    configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/cle_attendue.hpp.in"
                   "${CMAKE_CURRENT_BINARY_DIR}/${cible}_cle/cle_attendue.hpp" @ONLY)
    target_include_directories(${cible} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${cible}_cle")
endfunction()

# Adds a verifier program (controler_signature) with the expected key given:
# its main alone is compiled for it.
function(ajouter_verificateur cible fichier_cle)
    add_executable(${cible} "${PROJECT_SOURCE_DIR}/controler_signature/main.cpp")
    voir_tout(${cible})
    fixer_cle_attendue(${cible} "${fichier_cle}")
    target_link_libraries(${cible} PRIVATE controle)
    target_link_options(${cible} PRIVATE ${LIENS_PROGRAMMES})
endfunction()

# Adds a receiving program (recevoir_interchanges) with the expected key
# given.
function(ajouter_recepteur cible fichier_cle)
    add_executable(${cible} "${PROJECT_SOURCE_DIR}/recevoir_interchanges/main.cpp")
    voir_tout(${cible})
    fixer_cle_attendue(${cible} "${fichier_cle}")
    target_link_libraries(${cible} PRIVATE reception)
    target_link_options(${cible} PRIVATE ${LIENS_PROGRAMMES})
endfunction()
