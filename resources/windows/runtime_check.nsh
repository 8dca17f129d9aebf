; Whether the web engine's runtime is installed, by the rule the program
; itself applies at start (host/runtime_detection.cpp): the version value
; "pv" of the runtime's client key, read per machine (32-bit and native
; registry views) and per user, counts when it is one to four dot-separated
; decimal numbers, each at most 4294967295, not all zero.

!include LogicLib.nsh

!define PELO_RUNTIME_KEY "Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

; Push VALUE; Call PeloRuntimeVersionCounts; Pop RESULT ("1" or "0")
!macro PELO_RUNTIME_VERSION_COUNTS_FUNCTION prefix
Function ${prefix}PeloRuntimeVersionCounts
  Exch $0   ; the value, then the answer
  Push $1   ; index into the value
  Push $2   ; the character at the index
  Push $3   ; parts seen
  Push $4   ; digits in the current part
  Push $5   ; "1" once a digit other than 0 was seen
  Push $6   ; the character as a number
  Push $7   ; the current part without its leading zeros
  Push $8
  StrCpy $1 0
  StrCpy $3 1
  StrCpy $4 0
  StrCpy $5 0
  StrCpy $7 ""
  ${If} $0 == ""
    StrCpy $0 0
    Goto done
  ${EndIf}
  next:
    StrCpy $2 $0 1 $1
    ${If} $2 == ""
    ${OrIf} $2 == "."
      ; the end of a part: it has digits and its number fits 32 bits
      StrLen $8 $7
      ${If} $4 == 0
      ${OrIf} $8 > 10
        StrCpy $0 0
        Goto done
      ${EndIf}
      ${If} $8 == 10
      ${AndIf} $7 S> "4294967295"
        StrCpy $0 0
        Goto done
      ${EndIf}
      ${If} $2 == ""
        Goto ended
      ${EndIf}
      IntOp $3 $3 + 1
      StrCpy $4 0
      StrCpy $7 ""
    ${Else}
      ; a decimal digit reads back as itself once made a number
      IntOp $6 $2 + 0
      ${If} "$6" != "$2"
        StrCpy $0 0
        Goto done
      ${EndIf}
      IntOp $4 $4 + 1
      ${If} $2 != "0"
        StrCpy $5 1
      ${EndIf}
      ${If} $2 != "0"
      ${OrIf} $7 != ""
        StrCpy $7 "$7$2"
      ${EndIf}
    ${EndIf}
    IntOp $1 $1 + 1
    Goto next
  ended:
  ${If} $3 > 4
  ${OrIf} $5 == 0
    StrCpy $0 0
  ${Else}
    StrCpy $0 1
  ${EndIf}
  done:
  Pop $8
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend

; Call PeloRuntimeInstalled; Pop RESULT ("1" or "0")
!macro PELO_RUNTIME_INSTALLED_FUNCTION
!insertmacro PELO_RUNTIME_VERSION_COUNTS_FUNCTION ""
Function PeloRuntimeInstalled
  Push $0
  SetRegView 32
  ReadRegStr $0 HKLM "${PELO_RUNTIME_KEY}" "pv"
  SetRegView lastused
  Push $0
  Call PeloRuntimeVersionCounts
  Pop $0
  ${If} $0 != 1
    SetRegView 64
    ReadRegStr $0 HKLM "${PELO_RUNTIME_KEY}" "pv"
    SetRegView lastused
    Push $0
    Call PeloRuntimeVersionCounts
    Pop $0
  ${EndIf}
  ${If} $0 != 1
    ReadRegStr $0 HKCU "${PELO_RUNTIME_KEY}" "pv"
    Push $0
    Call PeloRuntimeVersionCounts
    Pop $0
  ${EndIf}
  Exch $0
FunctionEnd
!macroend
