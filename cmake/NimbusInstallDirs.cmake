# Where an installation puts the program's files (GNU layout). The programs go to bin; the
# private helpers (wordwright, libNetWork.so, package-name) to a folder of their own under
# the library folder, which the program finds relative to itself, so an installed tree can
# be moved (cmake --install --prefix, dpkg -x) and still works.

include(GNUInstallDirs)

set(NIMBUS_INSTALL_HELPERDIR "${CMAKE_INSTALL_LIBDIR}/nimbus-ocr" CACHE STRING
  "Folder of the program's private helpers, relative to the installation prefix")

if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${NIMBUS_INSTALL_HELPERDIR}")
  message(FATAL_ERROR "CMAKE_INSTALL_BINDIR and NIMBUS_INSTALL_HELPERDIR must be relative to the prefix")
endif()
file(RELATIVE_PATH NIMBUS_HELPER_FOLDER_FROM_PROGRAM
  "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${NIMBUS_INSTALL_HELPERDIR}")
