# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows program's folder, cross-built with MinGW-w64 (scripts/windows). Included on
# WIN32, after every program target is defined. `cmake --install` fills a folder that runs
# as it is (a portable copy keeps its data beside hyjf.exe) and that the NSIS installer
# (packaging/windows/hyjf.nsi) packs; the installer adds the mark of an installed copy.
#
#   hyjf.exe hyjf-cli.exe hyjf-phone.exe    the programs
#   *.dll                                   Qt, the libraries and the compiler's runtime
#   qt.conf plugins/ translations/          Qt's plugins and its Chinese translations
#   会员档案.xlsx hyjf.ico COPYING.txt README.md

enable_language(RC)
if(NOT HYJF_WINDOWS_PREFIX)
    message(FATAL_ERROR "HYJF_WINDOWS_PREFIX must name the prefix of Qt and the libraries")
endif()

# The icon and the import template come from the program's own drawing and spreadsheet
# code, run at build time (under Wine, CMake's emulator for the built programs).
add_executable(hyjf-package-files ${CMAKE_SOURCE_DIR}/packaging/PackageFiles.cpp)
target_link_libraries(hyjf-package-files PRIVATE hyjf_platform_ui hyjf_members)
set(hyjf_made ${CMAKE_BINARY_DIR}/package-files)
set(hyjf_template "${hyjf_made}/会员档案.xlsx")
set(hyjf_ico ${hyjf_made}/hyjf.ico)
add_custom_command(
    OUTPUT ${hyjf_ico} ${hyjf_template}
    COMMAND hyjf-package-files ${hyjf_made}/icons ${hyjf_template} ${hyjf_ico}
    DEPENDS hyjf-package-files
    COMMENT "Drawing the icon and writing the import template")
add_custom_target(hyjf-package-data ALL DEPENDS ${hyjf_ico} ${hyjf_template})

# The program's icon and version in its resources.
string(REPLACE "." "," hyjf_version_commas "${PROJECT_VERSION},0")
file(WRITE ${hyjf_made}/hyjf.rc "\
#pragma code_page(65001)
1 ICON \"hyjf.ico\"
1 VERSIONINFO
FILEVERSION ${hyjf_version_commas}
PRODUCTVERSION ${hyjf_version_commas}
BEGIN
  BLOCK \"StringFileInfo\"
  BEGIN
    BLOCK \"080404B0\"
    BEGIN
      VALUE \"FileDescription\", \"会员积分管理系统\"
      VALUE \"FileVersion\", \"${PROJECT_VERSION}\"
      VALUE \"ProductName\", \"会员积分管理系统\"
      VALUE \"ProductVersion\", \"${PROJECT_VERSION}\"
      VALUE \"LegalCopyright\", \"GPL-3.0-or-later\"
    END
  END
  BLOCK \"VarFileInfo\"
  BEGIN
    VALUE \"Translation\", 0x804, 1200
  END
END
")
target_sources(hyjf PRIVATE ${hyjf_made}/hyjf.rc)
set_source_files_properties(${hyjf_made}/hyjf.rc PROPERTIES OBJECT_DEPENDS ${hyjf_ico})
add_dependencies(hyjf hyjf-package-data)

# The programs and every DLL they or the plugins load from the prefix or the compiler;
# Windows' own DLLs are left to Windows. The dependencies come lowercased from the
# programs, so they are looked up in a folder of lowercase links to the DLLs and installed
# under their own names.
set(hyjf_plugins platforms/qwindows styles/qwindowsvistastyle imageformats/qjpeg
                 imageformats/qgif imageformats/qico)
set(hyjf_dll_names ${CMAKE_BINARY_DIR}/dll-names)
file(REMOVE_RECURSE ${hyjf_dll_names})
file(MAKE_DIRECTORY ${hyjf_dll_names})
file(GLOB gcc_runtime LIST_DIRECTORIES true /usr/lib/gcc/x86_64-w64-mingw32/*-posix)
foreach(dir ${HYJF_WINDOWS_PREFIX}/bin ${gcc_runtime} /usr/x86_64-w64-mingw32/lib
            /usr/x86_64-w64-mingw32/bin)
    file(GLOB dlls ${dir}/*.dll)
    foreach(dll ${dlls})
        get_filename_component(name ${dll} NAME)
        string(TOLOWER ${name} lower)
        if(NOT EXISTS ${hyjf_dll_names}/${lower}) # the first folder wins
            file(CREATE_LINK ${dll} ${hyjf_dll_names}/${lower} SYMBOLIC)
        endif()
    endforeach()
endforeach()
function(hyjf_install_programs)
    set(programs hyjf hyjf-phone)
    if(TARGET hyjf-cli)
        list(APPEND programs hyjf-cli)
    endif()
    install(TARGETS ${programs} RUNTIME DESTINATION .)
    set(executables)
    foreach(program ${programs})
        list(APPEND executables "$<TARGET_FILE:${program}>")
    endforeach()
    set(modules)
    foreach(plugin ${hyjf_plugins})
        list(APPEND modules ${HYJF_WINDOWS_PREFIX}/plugins/${plugin}.dll)
    endforeach()
    install(CODE "
        set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
        set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
        set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND x86_64-w64-mingw32-objdump)
        file(GET_RUNTIME_DEPENDENCIES
             EXECUTABLES ${executables} MODULES ${modules}
             RESOLVED_DEPENDENCIES_VAR found UNRESOLVED_DEPENDENCIES_VAR missing
             PRE_INCLUDE_REGEXES \"^(qt6|lib|zlib|sqlcipher|sodium|freexl|xlsxwriter|minizip)\"
             PRE_EXCLUDE_REGEXES \".*\"
             DIRECTORIES ${hyjf_dll_names})
        if(missing)
            message(FATAL_ERROR \"DLLs not found: \${missing}\")
        endif()
        foreach(dll \${found})
            file(REAL_PATH \${dll} real)
            file(INSTALL \${real} DESTINATION \${CMAKE_INSTALL_PREFIX})
        endforeach()
    ")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL hyjf_install_programs)

# Qt's plugins for the screen, the Windows look and the pictures' formats, found through
# qt.conf beside the program (printing through the Windows spooler is in Qt6PrintSupport).
foreach(plugin ${hyjf_plugins})
    get_filename_component(kind ${plugin} DIRECTORY)
    install(FILES ${HYJF_WINDOWS_PREFIX}/plugins/${plugin}.dll DESTINATION plugins/${kind})
endforeach()
file(WRITE ${hyjf_made}/qt.conf "[Paths]\r\nPrefix = .\r\n")
install(FILES ${hyjf_made}/qt.conf DESTINATION .)
# Qt's own texts in Chinese: the translation files are the same on every system.
install(FILES /usr/share/qt6/translations/qtbase_zh_CN.qm DESTINATION translations)

install(FILES ${hyjf_template} ${hyjf_ico} ${CMAKE_SOURCE_DIR}/README.md DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . RENAME COPYING.txt)
