# No source names a header through "..": every header is named from the
# project's root, through the view of its layer (couches.cmake), and a path
# that climbs out of a folder would reach a layer above without the build
# noticing. Checked when the project is configured, and, as a target of
# every build, again each time a source changes. Also run as a script:
#   cmake -DSOURCES=<project> -DCONSTRUCTION=<build> -DTEMOIN=<file> -P inclusions_relatives.cmake

# The project's sources: the C++ files and their templates under its
# folders, those of any build tree left out (a folder with a CMakeCache.txt,
# or the one this build writes into).
function(sources_du_projet racine construction variable)
    file(GLOB enfants LIST_DIRECTORIES true "${racine}/*")
    set(sources)
    foreach(enfant ${enfants})
        get_filename_component(nom "${enfant}" NAME)
        if(NOT IS_DIRECTORY "${enfant}" OR nom MATCHES "^\\." OR EXISTS "${enfant}/CMakeCache.txt")
            continue()
        endif()
        # Globbed again at each build, outside a script: a source added
        # configures again, which checks it.
        set(suivre CONFIGURE_DEPENDS)
        if(CMAKE_SCRIPT_MODE_FILE)
            set(suivre)
        endif()
        file(GLOB_RECURSE trouves ${suivre} "${enfant}/*.cpp" "${enfant}/*.hpp" "${enfant}/*.h" "${enfant}/*.in")
        foreach(fichier ${trouves})
            string(FIND "${fichier}" "${construction}/" dans_la_construction)
            if(NOT dans_la_construction EQUAL 0)
                list(APPEND sources "${fichier}")
            endif()
        endforeach()
    endforeach()
    set(${variable} ${sources} PARENT_SCOPE)
endfunction()

# Stops with every #include whose path has a ".." component, file by file.
function(refuser_inclusions_relatives racine construction)
    sources_du_projet("${racine}" "${construction}" sources)
    set(refus "")
    foreach(fichier ${sources})
        file(STRINGS "${fichier}" lignes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*/)?\\.\\.([/>\"])")
        foreach(ligne ${lignes})
            file(RELATIVE_PATH chemin "${racine}" "${fichier}")
            string(STRIP "${ligne}" ligne)
            string(APPEND refus "\n  ${chemin} : ${ligne}")
        endforeach()
    endforeach()
    if(NOT refus STREQUAL "")
        message(FATAL_ERROR "Inclusion par « .. » refusée : un en-tête se nomme depuis la racine du projet "
                            "(« commun/fichier.hpp »), par la vue de sa couche (cmake/couches.cmake) :${refus}")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
    refuser_inclusions_relatives("${SOURCES}" "${CONSTRUCTION}")
    file(TOUCH "${TEMOIN}")
    return()
endif()

refuser_inclusions_relatives("${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}")
# Again at each build where a source changed.
sources_du_projet("${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}" _sources_du_projet)
add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/inclusions_relatives.verifiees"
    COMMAND "${CMAKE_COMMAND}" "-DSOURCES=${PROJECT_SOURCE_DIR}" "-DCONSTRUCTION=${PROJECT_BINARY_DIR}"
            "-DTEMOIN=${PROJECT_BINARY_DIR}/inclusions_relatives.verifiees"
            -P "${CMAKE_CURRENT_LIST_FILE}"
    DEPENDS ${_sources_du_projet} "${CMAKE_CURRENT_LIST_FILE}"
    COMMENT "Inclusions par « .. » : aucune"
    VERBATIM)
add_custom_target(inclusions_relatives ALL DEPENDS "${PROJECT_BINARY_DIR}/inclusions_relatives.verifiees")
