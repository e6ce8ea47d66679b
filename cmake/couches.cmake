# The layers of the code. A library sees the headers of its own folder and
# of the folders below it, and no others: its include folder is a folder of
# the build holding one link per folder it may name ("commun/fichier.hpp"
# is found through couches/<library>/commun). A header of a layer above is
# not found, and the build stops there. The headers the build generates for
# a folder ("commun/version.hpp") are seen the same way, through a second
# view of links to each folder's generated headers. The programs, the
# tests, the bench and the fuzz targets stand above every library and see
# the whole tree.
function(declarer_couche cible)
    set(vue "${PROJECT_BINARY_DIR}/couches/${cible}")
    set(vue_generee "${PROJECT_BINARY_DIR}/couches/${cible}.generes")
    file(REMOVE_RECURSE "${vue}" "${vue_generee}")
    file(MAKE_DIRECTORY "${vue}" "${vue_generee}")
    foreach(dossier ${ARGN})
        file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${dossier}" "${vue}/${dossier}" SYMBOLIC)
        file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/generes/${dossier}")
        file(CREATE_LINK "${PROJECT_BINARY_DIR}/generes/${dossier}" "${vue_generee}/${dossier}" SYMBOLIC)
    endforeach()
    target_include_directories(${cible} PUBLIC "${vue}" "${vue_generee}")
endfunction()

# A header generated from a template for a folder (commun/version.hpp from
# commun/version.hpp.in): found only by the layers that see that folder.
function(generer_entete dossier modele nom)
    configure_file("${modele}" "${PROJECT_BINARY_DIR}/generes/${dossier}/${nom}" @ONLY)
endfunction()

# For what stands above every library.
function(voir_tout cible)
    target_include_directories(${cible} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generes")
endfunction()
