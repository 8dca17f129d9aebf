; Runs the installer's web-runtime rule (resources/windows/runtime_check.nsh)
; under Wine: every line of the case file given as /IN=<file> is an install
; folder as the registry would name it; the program writes "folder|1" or
; "folder|0" for each to the file given as /OUT=<file>, then "installed|1" or
; "installed|0" for what the rule makes of this machine's registry.
Unicode true
Target amd64-unicode
RequestExecutionLevel user
SilentInstall silent
OutFile "${PELO_OUTFILE}"
!addincludedir "${PELO_INCLUDE}"
!include FileFunc.nsh
!include "runtime_check.nsh"
!insertmacro PELO_RUNTIME_INSTALLED_FUNCTION

Section
  ${GetParameters} $R0
  ${GetOptions} "$R0" "/IN=" $R1
  ${GetOptions} "$R0" "/OUT=" $R2
  FileOpen $R3 "$R1" r
  FileOpen $R4 "$R2" w
  next:
    ClearErrors
    FileRead $R3 $0
    IfErrors done
    ; without the line end
    StrCpy $1 $0 1 -1
    ${If} $1 == "$\n"
      StrCpy $0 $0 -1
    ${EndIf}
    StrCpy $1 $0 1 -1
    ${If} $1 == "$\r"
      StrCpy $0 $0 -1
    ${EndIf}
    Push $0
    Call PeloRuntimeFolderCounts
    Pop $1
    FileWrite $R4 "$0|$1$\n"
    Goto next
  done:
  Call PeloRuntimeInstalled
  Pop $1
  FileWrite $R4 "installed|$1$\n"
  FileClose $R3
  FileClose $R4
SectionEnd
