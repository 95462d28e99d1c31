# Install rules, the Debian package and the tests of both.
include(GNUInstallDirs)

# An installed program needs no symbols: the build tree keeps them.
install(CODE "set(CMAKE_INSTALL_DO_STRIP ON)")
install(TARGETS labels RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/labels.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Where bash-completion looks for a command's completion (it also searches
# the share directories of XDG_DATA_DIRS, /usr/local/share among them).
set(LABELS_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${PROJECT_SOURCE_DIR}/doc/labels-completion.bash DESTINATION ${LABELS_COMPLETION_DIR}
        RENAME labels)

set(LABELS_MAINTAINER "labels maintainers <labels@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/changelog
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME labels)
set(CPACK_PACKAGE_VENDOR "labels maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "print four-line labels on tractor-feed label stock")
set(CPACK_PACKAGE_CONTACT "${LABELS_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LABELS_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Loaded only when a CUPS queue is the printer, so no dependency shows it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcups2")
set(CPACK_PACKAGE_DESCRIPTION
    "labels asks how many blank labels to feed, then for the four lines of
each label, shows them and prints them on a parallel, USB or serial
printer, or appends them to a capture file.")
find_program(LABELS_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(LABELS_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()
# Debian wants manual pages and the changelog compressed; the plain
# install keeps them as they are.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/gzip-debian-docs.cmake)
# Packaging and installing take what the build made and never build: the
# package test runs cpack while other tests run the program, and a rebuild
# then would swap the program under them.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)

if(LABELS_TESTS)
  set(docs_tests ${PROJECT_SOURCE_DIR}/tests/docs)
  add_test(NAME manual_page_renders
           COMMAND bash ${docs_tests}/manual_page.sh ${PROJECT_SOURCE_DIR}/doc/labels.1)
  set_tests_properties(manual_page_renders PROPERTIES LABELS docs SKIP_RETURN_CODE 77)
  if(TARGET labels)
    add_test(NAME install_layout
             COMMAND bash ${docs_tests}/install_layout.sh ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR}
                     $<TARGET_FILE:labels> ${PROJECT_SOURCE_DIR}/doc/labels.1
                     ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_MANDIR}
                     ${PROJECT_SOURCE_DIR}/doc/labels-completion.bash
                     ${CMAKE_INSTALL_PREFIX}/${LABELS_COMPLETION_DIR})
    add_test(NAME bash_completion
             COMMAND bash ${docs_tests}/completion.sh ${PROJECT_SOURCE_DIR}/doc/labels-completion.bash
                     $<TARGET_FILE:labels>)
    set_tests_properties(bash_completion PROPERTIES LABELS docs SKIP_RETURN_CODE 77)
    add_test(NAME debian_package
             COMMAND bash ${docs_tests}/debian_package.sh ${CMAKE_CPACK_COMMAND} ${PROJECT_BINARY_DIR}
                     ${PROJECT_SOURCE_DIR}/doc/labels.1 ${PROJECT_VERSION})
    # Both run the build tree's install rules.
    set_tests_properties(install_layout debian_package PROPERTIES
                         LABELS docs SKIP_RETURN_CODE 77 RESOURCE_LOCK install_rules)
  endif()
endif()
