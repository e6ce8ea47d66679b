# How every program is compiled and linked: hardened as Debian builds, with
# no path of the build machine inside, the C++ runtime linked in.

# Debian's hardening (what dpkg-buildflags gives with hardening=+all), for
# every build that may be installed; a flag of the same kind that the user
# or packager passes is left to win.
option(SIGNATURE_DURCISSEMENT "Options de durcissement de Debian (pile, FORTIFY, PIE, RELRO)" ON)
if(SIGNATURE_DURCISSEMENT AND NOT SIGNATURE_SANITIZERS AND NOT SIGNATURE_FUZZ)
    string(TOUPPER "${CMAKE_BUILD_TYPE}" _type)
    set(_drapeaux_compilation "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_type}}")
    set(_drapeaux_liaison "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${_type}}")
    if(NOT _drapeaux_compilation MATCHES "stack-protector")
        add_compile_options(-fstack-protector-strong)
    endif()
    if(NOT _drapeaux_compilation MATCHES "format-security")
        add_compile_options(-Wformat -Werror=format-security)
    endif()
    # FORTIFY needs the optimiser, which a Debug build does without.
    if(NOT _drapeaux_compilation MATCHES "_FORTIFY_SOURCE" AND NOT _type STREQUAL "DEBUG")
        add_compile_definitions(_FORTIFY_SOURCE=2)
    endif()
    if(NOT _drapeaux_liaison MATCHES "relro")
        add_link_options(LINKER:-z,relro)
    endif()
    if(NOT _drapeaux_liaison MATCHES "z,now|z now")
        add_link_options(LINKER:-z,now)
    endif()
    include(CheckPIESupported)
    check_pie_supported()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()

# No path of the build machine inside the binaries (source file names in
# the library's error records, debugging information): two builds of the
# same sources in two places give the same bytes.
add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=." "-ffile-prefix-map=${PROJECT_BINARY_DIR}=.")

# The error records the programs add to the library's report name no
# source file of theirs.
add_compile_definitions(OPENSSL_NO_FILENAMES)

# The programs load libcrypto and the C library only: the C++ runtime is
# linked in, which also shortens their start-up.
if(NOT SIGNATURE_SANITIZERS AND NOT SIGNATURE_FUZZ)
    set(LIENS_PROGRAMMES -static-libstdc++ -static-libgcc)
endif()
