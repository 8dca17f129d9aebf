; Whether the web engine's runtime is installed, by the rule the program
; itself applies at start (its loader, host/webview2/webview2_loader_rules.cpp): for
; each release channel (stable, beta, dev, canary, internal), per user and
; then per machine, the value "EBWebView" of the channel's ClientState key
; (32-bit registry view) names the runtime's install folder, whose last
; component is its version. It counts when that version is one to four
; dot-separated numbers of one to nine digits, at least 86.0.616.0, and the
; folder holds EBWebView\x64\EmbeddedBrowserWebView.dll. The program's
; environment-variable and policy overrides are not read here. The MSI
; package applies the same rule in runtime_check.js (msiexec runs JScript, not
; this); tests/packages/runtime_rule_cases.txt holds both to the program's.

!include LogicLib.nsh

!define PELO_RUNTIME_STATE_KEY "Software\Microsoft\EdgeUpdate\ClientState"

; Push FOLDER; Call PeloRuntimeFolderCounts; Pop RESULT ("1" or "0")
!macro PELO_RUNTIME_FOLDER_COUNTS_FUNCTION
Function PeloRuntimeFolderCounts
  Exch $0   ; the folder, then the answer
  Push $1   ; the folder without separators at its end
  Push $2   ; the version text, then an index into it
  Push $3   ; the character at the index
  Push $4   ; parts seen
  Push $5   ; digits in the current part
  Push $6   ; the current part's text
  Push $7   ; "1" once the version is decided (bigger or smaller than the minimum)
  Push $8   ; the minimum's part for the current part, then scratch
  Push $9   ; the length of the folder text

  ; the folder without "\" or "/" at its end
  StrCpy $1 $0
  trim:
    StrCpy $3 $1 1 -1
    ${If} $3 == "\"
    ${OrIf} $3 == "/"
      StrCpy $1 $1 -1
      Goto trim
    ${EndIf}
  ${If} $1 == ""
    StrCpy $0 0
    Goto done
  ${EndIf}

  ; its last component
  StrLen $9 $1
  StrCpy $2 $9
  find:
    ${If} $2 == 0
      StrCpy $8 $1
      Goto found
    ${EndIf}
    IntOp $2 $2 - 1
    StrCpy $3 $1 1 $2
    ${If} $3 == "\"
    ${OrIf} $3 == "/"
      IntOp $2 $2 + 1
      StrCpy $8 $1 "" $2
      Goto found
    ${EndIf}
    Goto find
  found:
  StrCpy $2 0
  StrCpy $4 0
  StrCpy $5 0
  StrCpy $6 ""
  StrCpy $7 0
  ; $8 holds the version text for the loop; keep it in $9
  StrCpy $9 $8
  next:
    StrCpy $3 $9 1 $2
    ${If} $3 == ""
    ${OrIf} $3 == "."
      ; the end of a part: one to nine digits
      ${If} $5 == 0
      ${OrIf} $5 > 9
        StrCpy $0 0
        Goto done
      ${EndIf}
      IntOp $4 $4 + 1
      ${If} $4 > 4
        StrCpy $0 0
        Goto done
      ${EndIf}
      ; against the minimum 86.0.616.0, part by part, until one differs
      ${If} $7 == 0
        ${If} $4 == 1
          StrCpy $8 86
        ${ElseIf} $4 == 3
          StrCpy $8 616
        ${Else}
          StrCpy $8 0
        ${EndIf}
        IntOp $6 $6 + 0
        ${If} $6 > $8
          StrCpy $7 1
        ${ElseIf} $6 < $8
          StrCpy $7 2
        ${EndIf}
      ${EndIf}
      ${If} $3 == ""
        Goto ended
      ${EndIf}
      StrCpy $5 0
      StrCpy $6 ""
    ${Else}
      ; a decimal digit reads back as itself once made a number
      IntOp $8 $3 + 0
      ${If} "$8" != "$3"
        StrCpy $0 0
        Goto done
      ${EndIf}
      IntOp $5 $5 + 1
      StrCpy $6 "$6$3"
    ${EndIf}
    IntOp $2 $2 + 1
    Goto next
  ended:
  ; missing parts are 0: equal so far with fewer than three parts is below
  ; 86.0.616; equal to the minimum counts, smaller does not
  ${If} $7 == 0
  ${AndIf} $4 < 3
    StrCpy $7 2
  ${EndIf}
  ${If} $7 == 2
    StrCpy $0 0
    Goto done
  ${EndIf}
  ${If} ${FileExists} "$1\EBWebView\x64\EmbeddedBrowserWebView.dll"
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
  done:
  Pop $9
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

; Push HIVE ("HKCU" or "HKLM"); Push CHANNEL-GUID; Call PeloRuntimeChannelCounts; Pop RESULT
!macro PELO_RUNTIME_CHANNEL_COUNTS_FUNCTION
Function PeloRuntimeChannelCounts
  Exch $0   ; the channel's key name, then the answer
  Exch
  Exch $1   ; the hive
  SetRegView 32
  ${If} $1 == "HKCU"
    ReadRegStr $1 HKCU "${PELO_RUNTIME_STATE_KEY}\$0" "EBWebView"
  ${Else}
    ReadRegStr $1 HKLM "${PELO_RUNTIME_STATE_KEY}\$0" "EBWebView"
  ${EndIf}
  SetRegView lastused
  Push $1
  Call PeloRuntimeFolderCounts
  Pop $0
  Pop $1
  Exch $0
FunctionEnd
!macroend

; Call PeloRuntimeInstalled; Pop RESULT ("1" or "0")
!macro PELO_RUNTIME_INSTALLED_FUNCTION
!insertmacro PELO_RUNTIME_FOLDER_COUNTS_FUNCTION
!insertmacro PELO_RUNTIME_CHANNEL_COUNTS_FUNCTION
Function PeloRuntimeInstalled
  Push $0
  Push $1
  Push $2
  StrCpy $0 0
  ; stable, beta, dev, canary, internal; per user before per machine
  StrCpy $2 "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5} {2CD8A007-E189-409D-A2C8-9AF4EF3C72AA} {0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10} {65C35B14-6C1D-4122-AC46-7148CC9D6497} {BE59E8FD-089A-411B-A3B0-051D9E417818} "
  channel:
    ${If} $2 == ""
      Goto done
    ${EndIf}
    StrCpy $1 $2 38
    StrCpy $2 $2 "" 39
    Push HKCU
    Push $1
    Call PeloRuntimeChannelCounts
    Pop $0
    ${If} $0 == 1
      Goto done
    ${EndIf}
    Push HKLM
    Push $1
    Call PeloRuntimeChannelCounts
    Pop $0
    ${If} $0 == 1
      Goto done
    ${EndIf}
    Goto channel
  done:
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
