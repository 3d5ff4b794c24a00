; Per-user installer of TAVRIN Movara, built on Linux with NSIS (makensis -INPUTCHARSET UTF8).
; No administrator rights: the program goes into %LOCALAPPDATA%\Programs\TAVRIN Movara, with a
; Start-menu and a desktop shortcut. The uninstaller removes what the installer put there and
; nothing else: the user's data (%LOCALAPPDATA%\TAVRIN\…, Documents) stays.
; Defined by the build: NOM, EDITEUR, IDENTIFIANT, VERSION, VERSION_QUATRE, PROGRAMME,
; CHARGEUR, ICONE, SORTIE.

; A 64-bit installer for a 64-bit program (it also runs under Wine's 64-bit-only loader).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"

!define CLE_DESINSTALLATION "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIANT}"
; Where Windows records the WebView2 runtime (machine-wide, then per user).
!define CLE_RUNTIME "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

Name "${NOM}"
OutFile "${SORTIE}"
InstallDir "$LOCALAPPDATA\Programs\${NOM}"
InstallDirRegKey HKCU "${CLE_DESINSTALLATION}" "InstallLocation"
BrandingText "${EDITEUR}"

VIProductVersion "${VERSION_QUATRE}"
VIFileVersion "${VERSION_QUATRE}"
VIAddVersionKey /LANG=1036 "ProductName" "${NOM}"
VIAddVersionKey /LANG=1036 "CompanyName" "${EDITEUR}"
VIAddVersionKey /LANG=1036 "FileDescription" "Installation de ${NOM}"
VIAddVersionKey /LANG=1036 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "LegalCopyright" "© ${EDITEUR}"

!define MUI_ICON "${ICONE}"
!define MUI_UNICON "${ICONE}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\movara.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Lancer ${NOM}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "French"

Section "Programme"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "/oname=movara.exe" "${PROGRAMME}"
  File "/oname=WebView2Loader.dll" "${CHARGEUR}"
  WriteUninstaller "$INSTDIR\desinstaller.exe"

  CreateShortcut "$SMPROGRAMS\${NOM}.lnk" "$INSTDIR\movara.exe" "" "$INSTDIR\movara.exe" 0
  CreateShortcut "$DESKTOP\${NOM}.lnk" "$INSTDIR\movara.exe" "" "$INSTDIR\movara.exe" 0

  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "DisplayName" "${NOM}"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "Publisher" "${EDITEUR}"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "DisplayIcon" "$INSTDIR\movara.exe"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "UninstallString" '"$INSTDIR\desinstaller.exe"'
  WriteRegStr HKCU "${CLE_DESINSTALLATION}" "QuietUninstallString" '"$INSTDIR\desinstaller.exe" /S'
  WriteRegDWORD HKCU "${CLE_DESINSTALLATION}" "NoModify" 1
  WriteRegDWORD HKCU "${CLE_DESINSTALLATION}" "NoRepair" 1

  ; The window needs the WebView2 runtime: say so now rather than at the first start.
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${CLE_RUNTIME}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${CLE_RUNTIME}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    MessageBox MB_OK|MB_ICONEXCLAMATION "Le composant d'affichage WebView2 de Windows est absent ou trop ancien : installez le « Runtime WebView2 » puis relancez ${NOM}." /SD IDOK
  ${EndIf}
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${NOM}.lnk"
  Delete "$DESKTOP\${NOM}.lnk"
  Delete "$INSTDIR\movara.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\desinstaller.exe"
  ; Only when empty: a file the user put there stays.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${CLE_DESINSTALLATION}"
SectionEnd
