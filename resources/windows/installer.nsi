; The Windows installer of Vantorel Pelo, built on Linux with makensis by
; scripts/package-windows.sh, which passes
;   PELO_EXE      the finished VantorelPelo.exe (installer code NSS)
;   PELO_VERSION  the product version (x.y.z)
;   PELO_ICON     resources/icons/icon.ico
;   PELO_OUTFILE  where the installer goes
;   PELO_SIGN_SCRIPT  scripts/sign-windows.sh, when the files are signed: the
;                 uninstaller makensis generates is signed with it as it is
;                 written (the installer, which holds it, afterwards)
;
; Per user, no elevation: the program goes to
; %LOCALAPPDATA%\Programs\Vantorel Pelo, the shortcut to the user's Start menu,
; the uninstaller's registration to HKCU. /S installs and uninstalls silently.
; The uninstaller leaves the user's profile (%LOCALAPPDATA%\com.vantorel.pelo:
; sign-in, cookies, local storage) unless its component is chosen or /REMOVEDATA
; is given.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include "runtime_check.nsh"

!define PRODUCT "Vantorel Pelo"
!define PUBLISHER "Vantorel"
!define IDENT "com.vantorel.pelo"
!define EXE "VantorelPelo.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENT}"

!ifdef PELO_SIGN_SCRIPT
  !uninstfinalize 'bash "${PELO_SIGN_SCRIPT}" "%1"' = 0
!endif

Name "${PRODUCT}"
OutFile "${PELO_OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${PELO_VERSION}"

VIProductVersion "${PELO_VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${PELO_VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${PELO_VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright 2026 ${PUBLISHER}"

!define MUI_ICON "${PELO_ICON}"
!define MUI_UNICON "${PELO_ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!insertmacro PELO_RUNTIME_INSTALLED_FUNCTION

Function .onInit
  SetShellVarContext current
FunctionEnd

Section "-Program"
  SetOutPath "$INSTDIR"
  File "/oname=${EXE}" "${PELO_EXE}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${PELO_VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  ; The program cannot start without the web engine's runtime: say so now.
  Call PeloRuntimeInstalled
  Pop $0
  ${If} $0 != 1
    DetailPrint "The WebView2 Runtime is not installed."
    MessageBox MB_OK|MB_ICONEXCLAMATION "${PRODUCT} needs the Microsoft Edge WebView2 Runtime, which is not installed for this user.$\r$\n$\r$\nInstall it from https://developer.microsoft.com/en-us/microsoft-edge/webview2/ before starting ${PRODUCT}." /SD IDOK
  ${EndIf}
SectionEnd

Section "-un.Program"
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; only when empty: files the user put there stay
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.Remove my data (sign-in, cookies, local storage)" SecUnData
  RMDir /r "$LOCALAPPDATA\${IDENT}"
SectionEnd

Function un.onInit
  SetShellVarContext current
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVEDATA" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecUnData}
  ${EndIf}
FunctionEnd
