# `make package`: a Debian package of what `cmake --install` puts under /usr. The
# libraries the program and its modules link are found by dpkg-shlibdeps; listed here
# is what they open at run time or run: Qt's database and picture plug-ins, libcurl
# (opened on the first transfer), fonts, and for the workbook step the office suite.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvek18)
set(CPACK_PACKAGE_VENDOR Quillmark)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "report designer and batch report runner")
set(CPACK_PACKAGE_DESCRIPTION
    "Report documents (.zvk) hold parameters, SQL, MDX and KPI data sources, view sheets
(grids, charts, gauges, banded reports) and distributions that publish the report page:
write it, mail it, upload it, run a command, export a dBASE table or change a workbook.
The same program is the designer on a desktop and runs headless from cron or a timer.")
set(CPACK_PACKAGE_CONTACT "Quillmark <zorvek18@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The install is made under DESTDIR with the real prefix, which the manual page names.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://zorvek18.example.org/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The core library and the designer's lie in the program folder, not the system's.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${ZORVEK_INSTALL_PROGRAM_DIR})
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-sqlite, libqt6sql6-odbc, libqt6sql6-psql, libcurl4, unixodbc, fontconfig")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-liberation2, qt6-image-formats-plugins, libsqliteodbc, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "odbc-postgresql, libreoffice-calc-nogui, python3-uno")
include(CPack)
