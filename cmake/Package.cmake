# SPDX-License-Identifier: GPL-3.0-or-later
# The installed program and its Debian package (scripts/package). Included with
# HYJF_INSTALLED on, after every program target is defined.
#
# The package is made by CPack's DEB generator: the install rules below are the one
# description of the installed layout, `cmake --install` and the package share them, and
# dpkg-shlibdeps computes the library dependencies from the executables.

include(GNUInstallDirs)

# The data home of the installed program is the user's data folder (platform/DataHome.cpp).
target_compile_definitions(hyjf_platform PRIVATE HYJF_INSTALLED_LAYOUT)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The programs, looked for once the whole project is read: hyjf-cli may be defined after
# this file is included.
function(hyjf_install_programs)
    set(programs hyjf hyjf-phone)
    if(TARGET hyjf-cli)
        list(APPEND programs hyjf-cli)
    endif()
    install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL hyjf_install_programs)

# The menu icon and the member import template come from the program's own drawing and
# spreadsheet code, made at build time.
add_executable(hyjf-package-files ${CMAKE_SOURCE_DIR}/packaging/PackageFiles.cpp)
target_link_libraries(hyjf-package-files PRIVATE hyjf_platform_ui hyjf_members)
set(hyjf_made ${CMAKE_BINARY_DIR}/package-files)
set(hyjf_template "${hyjf_made}/会员档案.xlsx")
add_custom_command(
    OUTPUT ${hyjf_made}/icons/256x256/apps/hyjf.png ${hyjf_template}
    COMMAND hyjf-package-files ${hyjf_made}/icons ${hyjf_template}
    DEPENDS hyjf-package-files
    COMMENT "Drawing the icons and writing the import template")
add_custom_target(hyjf-package-data ALL
                  DEPENDS ${hyjf_made}/icons/256x256/apps/hyjf.png ${hyjf_template})

install(DIRECTORY ${hyjf_made}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${hyjf_template} DESTINATION ${CMAKE_INSTALL_DATADIR}/hyjf)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/hyjf.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/hyjf-backup.service
              ${CMAKE_SOURCE_DIR}/packaging/hyjf-backup.timer
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hyjf)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "会员积分系统开发组")
set(CPACK_PACKAGE_CONTACT "会员积分系统开发组 <hyjf@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "会员积分管理系统 - membership card loyalty points")
# The summary is the first line of the control file's Description; this text follows it.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "A desktop program for a shop's membership cards: points for purchases,\n"
       "gift redemption, birthday reminders, text messages through a phone on the\n"
       "local network, reports and encrypted backups, over one encrypted database.\n"
       "Includes hyjf-cli for backups and checks from scripts, and hyjf-phone,\n"
       "a stand-in for the phone's SMS app.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # hyjf_<version>_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://hyjf.example.org/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The libraries the executables link, by dpkg-shlibdeps; then what is loaded or read at run
# time and no executable links: the Chinese font, Qt's Chinese translations and the Qt
# platform plugins.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, qt6-translations-l10n, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
