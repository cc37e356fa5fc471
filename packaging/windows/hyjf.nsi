; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer of hyjf, made by scripts/windows:
;   makensis -DVERSION=2.0.0 -DSTAGE=<the installed program folder> -DLISTS=<folder of
;            files.nsh and remove.nsh> -DOUTFILE=<setup.exe> hyjf.nsi
; It installs into Program Files for every user, with Start-menu and desktop shortcuts.
; The shop's data lives in each user's application-data folder (the mark hyjf.installed
; beside the program says so) and is never touched by the uninstaller.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "x64.nsh"
!include "LogicLib.nsh"

!define NAME "会员积分管理系统"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\hyjf"
!define PHONE_PORT 19730

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\hyjf"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "${NAME}"
VIAddVersionKey /LANG=2052 "FileDescription" "${NAME} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "GPL-3.0-or-later"

!define MUI_ICON "${STAGE}\hyjf.ico"
!define MUI_UNICON "${STAGE}\hyjf.ico"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\hyjf.exe"
!define MUI_FINISHPAGE_RUN_TEXT "启动${NAME}"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\COPYING.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "${NAME}需要 64 位 Windows。" /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "${NAME}" SecProgram
    SectionIn RO
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    !include "${LISTS}\files.nsh"
    ; The program keeps its data in the user's application-data folder.
    FileOpen $0 "$INSTDIR\hyjf.installed" w
    FileWrite $0 "installed$\r$\n"
    FileClose $0
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateDirectory "$SMPROGRAMS\${NAME}"
    CreateShortcut "$SMPROGRAMS\${NAME}\${NAME}.lnk" "$INSTDIR\hyjf.exe" "" "$INSTDIR\hyjf.ico"
    CreateShortcut "$SMPROGRAMS\${NAME}\卸载${NAME}.lnk" "$INSTDIR\uninstall.exe"
    CreateShortcut "$DESKTOP\${NAME}.lnk" "$INSTDIR\hyjf.exe" "" "$INSTDIR\hyjf.ico"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "会员积分系统开发组"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\hyjf.ico"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The phone's SMS app sends its answers to this port: allowed from the local network only,
; and to this program only.
Section "允许手机短信程序连接（Windows 防火墙放行 UDP ${PHONE_PORT} 端口，仅限局域网）" SecFirewall
    nsExec::ExecToLog 'netsh advfirewall firewall delete rule name="${NAME}"'
    Pop $0
    nsExec::ExecToLog 'netsh advfirewall firewall add rule name="${NAME}" dir=in action=allow \
        protocol=UDP localport=${PHONE_PORT} remoteip=localsubnet program="$INSTDIR\hyjf.exe" \
        profile=private,domain'
    Pop $0
    ${If} $0 != 0
        DetailPrint "未能添加防火墙规则（$0），请在 Windows 防火墙中手动允许 UDP ${PHONE_PORT} 端口。"
    ${EndIf}
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    nsExec::ExecToLog 'netsh advfirewall firewall delete rule name="${NAME}"'
    Pop $0
    Delete "$DESKTOP\${NAME}.lnk"
    Delete "$SMPROGRAMS\${NAME}\${NAME}.lnk"
    Delete "$SMPROGRAMS\${NAME}\卸载${NAME}.lnk"
    RMDir "$SMPROGRAMS\${NAME}"
    ; Only what the installer put there: a folder that holds anything else stays.
    !include "${LISTS}\remove.nsh"
    Delete "$INSTDIR\hyjf.installed"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
