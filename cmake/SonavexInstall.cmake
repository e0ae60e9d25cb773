# What `cmake --install` puts under the prefix, and the Debian package `make package` builds from it.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(SONAVEX_PYTHON_DIR lib/python3/dist-packages CACHE STRING "Python package folder below the prefix")
set(SONAVEX_APP_ID org.ombrel.Sonavex)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${PROJECT_BINARY_DIR}/packaging)

# Programs find the library relative to themselves, so an installed tree can be moved.
set_target_properties(sonavex snxrun snxdata snxvoice PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS sonavex snxrun snxdata snxvoice RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The library, its C header and the files that find it: pkg-config and a CMake package.
set_target_properties(snx_engine PROPERTIES EXPORT_NAME sonavex)
target_include_directories(snx_engine INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS snx_engine EXPORT SonavexTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/sonavex)
install(EXPORT SonavexTargets NAMESPACE Sonavex:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Sonavex)
configure_package_config_file(${packaging}/SonavexConfig.cmake.in ${generated}/SonavexConfig.cmake
                              INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Sonavex)
write_basic_package_version_file(${generated}/SonavexConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${generated}/SonavexConfig.cmake ${generated}/SonavexConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Sonavex)
file(RELATIVE_PATH SONAVEX_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${packaging}/sonavex.pc.in ${generated}/sonavex.pc @ONLY)
install(FILES ${generated}/sonavex.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The Python package, which loads the library installed beside it.
file(RELATIVE_PATH SONAVEX_PYTHON_TO_LIBDIR /prefix/${SONAVEX_PYTHON_DIR}/sonavex /prefix/${CMAKE_INSTALL_LIBDIR})
configure_file(${PROJECT_SOURCE_DIR}/python/sonavex/_library.py.in ${generated}/python/_library.py @ONLY)
install(FILES ${PROJECT_SOURCE_DIR}/python/sonavex/__init__.py ${generated}/python/_library.py
        DESTINATION ${SONAVEX_PYTHON_DIR}/sonavex)

# Desktop entry, icon, AppStream metadata and manual pages.
install(FILES ${packaging}/${SONAVEX_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/src/app/resources/sonavex.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME ${SONAVEX_APP_ID}.png)
configure_file(${packaging}/${SONAVEX_APP_ID}.metainfo.xml ${generated}/${SONAVEX_APP_ID}.metainfo.xml @ONLY)
install(FILES ${generated}/${SONAVEX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging}/man/snxrun.1 ${packaging}/man/snxdata.1 ${packaging}/man/snxvoice.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/examples/classify-wav/classify_wav.c
              ${PROJECT_SOURCE_DIR}/examples/classify-wav/CMakeLists.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/classify-wav)

# The Debian package: shared-library dependencies from dpkg-shlibdeps, the Qt multimedia plugins the
# audio devices need, and the Python the trainer and the Python package use.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sonavex)
set(CPACK_PACKAGE_VENDOR Ombrel)
set(CPACK_PACKAGE_CONTACT "Ombrel <sonavex@ombrel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "workbench and library for small spoken-command recognizers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt5multimedia5-plugins, python3")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-numpy, python3-scipy, python3-torch")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "espeak-ng, flite, festival, sox")
include(CPack)
