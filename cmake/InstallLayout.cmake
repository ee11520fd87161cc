# Where `cmake --install` puts each piece, and the helpers every folder's CMakeLists uses to
# install its own targets. Two components, one per Debian package: `desktop` (the shell, the host
# library, the screen packages, their language modules, the reports) and `server` (the
# application server). Each keeps its programs in a folder of its own and their private libraries
# in its `lib` subfolder, so that the two packages install side by side without sharing a file.
# The programs find those libraries through their RUNPATH: the folders are nobody else's, so the
# dynamic linker's cache (ldconfig) never lists them.
# Installed where the Debian packages put it (the programs read /etc/menuapproval); stage an
# install elsewhere with DESTDIR.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Install prefix" FORCE)
endif()
include(GNUInstallDirs)

set(MENUAPPROVAL_DESKTOP_DIR lib/menuapproval)
set(MENUAPPROVAL_PACKAGE_DIR ${MENUAPPROVAL_DESKTOP_DIR}/packages)
set(MENUAPPROVAL_REPORT_DIR ${CMAKE_INSTALL_DATADIR}/menuapproval/reports)
set(MENUAPPROVAL_SERVER_DIR lib/menuapproval-server)
set(MENUAPPROVAL_SYSTEM_CONFIG_DIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/menuapproval)
set(MENUAPPROVAL_TLS_DIR ${MENUAPPROVAL_SYSTEM_CONFIG_DIR}/tls)
set(MENUAPPROVAL_STATE_DIR ${CMAKE_INSTALL_FULL_LOCALSTATEDIR}/lib/menuapproval)
set(MENUAPPROVAL_SERVER_USER menuapproval)
set(MENUAPPROVAL_DESKTOP_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/menuapproval-desktop)
set(MENUAPPROVAL_SERVER_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/menuapproval-server)

# Private libraries find each other beside them; programs in their `lib` subfolder (see
# install_program), screen packages in the `lib` folder beside theirs.
set(CMAKE_INSTALL_RPATH "$ORIGIN")

function(component_dir component out)
  if(component STREQUAL "desktop")
    set(${out} ${MENUAPPROVAL_DESKTOP_DIR} PARENT_SCOPE)
  elseif(component STREQUAL "server")
    set(${out} ${MENUAPPROVAL_SERVER_DIR} PARENT_SCOPE)
  else()
    message(FATAL_ERROR "unknown install component '${component}'")
  endif()
endfunction()

# install_program(TARGET COMPONENT): the program into its component's folder.
function(install_program target component)
  component_dir(${component} dir)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/lib")
  install(TARGETS ${target} RUNTIME DESTINATION ${dir} COMPONENT ${component})
endfunction()

# install_library(TARGET COMPONENT...): a shared library into the library folder of every
# component whose programs load it.
function(install_library target)
  foreach(component IN LISTS ARGN)
    component_dir(${component} dir)
    install(TARGETS ${target} LIBRARY DESTINATION ${dir}/lib COMPONENT ${component})
  endforeach()
endfunction()

# install_screen_package(TARGET [LANGUAGE_MODULES FILE...]): a screen package into the shell's
# package folder, with its language resource modules (`<package>.<locale>.rcc`) beside it.
# The packaging test checks that every package and module registered here is in the package
# folder that the installed settings name.
function(install_screen_package target)
  cmake_parse_arguments(P "" "" "LANGUAGE_MODULES" ${ARGN})
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
  install(TARGETS ${target} LIBRARY DESTINATION ${MENUAPPROVAL_PACKAGE_DIR} COMPONENT desktop)
  set_property(GLOBAL APPEND PROPERTY MENUAPPROVAL_SCREEN_PACKAGES ${target})
  foreach(module IN LISTS P_LANGUAGE_MODULES)
    install(FILES ${module} DESTINATION ${MENUAPPROVAL_PACKAGE_DIR} COMPONENT desktop)
    get_filename_component(name ${module} NAME)
    set_property(GLOBAL APPEND PROPERTY MENUAPPROVAL_LANGUAGE_MODULES ${name})
  endforeach()
endfunction()
