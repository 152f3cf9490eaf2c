# Where an installed Zelcast puts its pieces (a package installs with the prefix /usr). The
# program compares its own folder with the binary folder to tell an installed layout from the
# portable build folder, so these are compiled into the platform library.
include(GNUInstallDirs)
set(ZEL_INSTALL_ENGINE_DIR ${CMAKE_INSTALL_LIBDIR}/zelcast)
set(ZEL_INSTALL_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/zelcast)
