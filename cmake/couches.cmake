# The layers of the code. A library sees the headers of its own folder and
# of the folders below it, and no others: its include folder is a folder of
# the build holding one link per folder it may name ("commun/fichier.hpp"
# is found through couches/<library>/commun). A header of a layer above is
# not found, and the build stops there. The programs, the tests, the bench
# and the fuzz targets stand above every library and see the whole tree.
function(declarer_couche cible)
    set(vue "${PROJECT_BINARY_DIR}/couches/${cible}")
    file(REMOVE_RECURSE "${vue}")
    file(MAKE_DIRECTORY "${vue}")
    foreach(dossier ${ARGN})
        file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${dossier}" "${vue}/${dossier}" SYMBOLIC)
    endforeach()
    target_include_directories(${cible} PUBLIC "${vue}")
endfunction()

# For what stands above every library.
function(voir_tout cible)
    target_include_directories(${cible} PRIVATE "${PROJECT_SOURCE_DIR}")
endfunction()
