# The Debian package (make package): the three programs, the desktop entry and icon, the
# default configuration, the monitor's systemd unit with its account and folders, the
# Prometheus rules and the Grafana dashboard, installed under /usr. dpkg-shlibdeps declares
# the libraries the programs need.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmarten)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${QM_BUILD_NUMBER}")
set(CPACK_PACKAGE_VENDOR "Quillmarten")
set(CPACK_PACKAGE_CONTACT "Quillmarten maintainers <maintainers@quillmarten.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firewall session and bandwidth monitor for FortiGate and Cisco ASA/PIX/FWSM")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillmarten logs in to a firewall over SSH or Telnet, polls its connection table and shows who is
using the firewall's bandwidth: a filterable session table and bandwidth graphs by service port.
Every poll is recorded for replay, and thresholds raise logged and e-mailed alerts. The package
holds the desktop program, the command-line tool with a headless monitor that serves Prometheus
metrics (one systemd service per firewall), and a simulated firewall for trying it out.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The desktop program cannot open a window without Qt's platform plugins, which Qt's own
# packages only recommend.
if(TARGET qm_gui)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "prometheus")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/prerm
    ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
