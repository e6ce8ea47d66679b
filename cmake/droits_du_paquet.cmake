# Run by CPack once the files are in its staging area, before it packs
# them: every directory there becomes 0755, whatever the umask of the shell
# that builds the package.
file(GLOB_RECURSE _dossiers LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(_chemin IN LISTS _dossiers)
    if(IS_DIRECTORY "${_chemin}" AND NOT IS_SYMLINK "${_chemin}")
        file(CHMOD "${_chemin}" PERMISSIONS
            OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
endforeach()
