; The installer and the uninstaller change nothing while Grainpit runs from
; the folder they would change: Windows keeps a running program's file from
; being removed or replaced, so they would leave it behind, or half of an
; installation. Asked, the user may close it and retry, or cancel; silent
; (/S), they cancel at once. Cancelled, they end with status 2, as any run
; that a script aborts.

!include LogicLib.nsh

; Stops the installation or removal while grainpit.exe in the folder on the
; stack runs. Whether it runs: a running program's file cannot be opened for
; writing (opening it so changes nothing).
!macro GRAINPIT_CLOSED_FUNCTION un
Function ${un}GrainpitClosed
  Exch $R0
  Push $R1
  ${Do}
    ${IfNot} ${FileExists} "$R0\grainpit.exe"
      ${Break}
    ${EndIf}
    ClearErrors
    FileOpen $R1 "$R0\grainpit.exe" a
    ${IfNot} ${Errors}
      FileClose $R1
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "Grainpit is running from $R0.$\n$\nClose Grainpit, then click Retry; or click Cancel, which changes nothing." \
      /SD IDCANCEL IDRETRY retry
    Call ${un}GrainpitCancel
    retry:
  ${Loop}
  Pop $R1
  Pop $R0
FunctionEnd
!macroend

!macro GRAINPIT_CANCEL_FUNCTION un
Function ${un}GrainpitCancel
  SetErrorLevel 2
  ; The installer has made its folder the current one, and made it if it
  ; was not there.
  SetOutPath $TEMP
  RMDir $INSTDIR
  Abort "Grainpit is running: nothing was changed."
FunctionEnd
!macroend

!insertmacro GRAINPIT_CANCEL_FUNCTION ""
!insertmacro GRAINPIT_CLOSED_FUNCTION ""
; Uninstall.exe (uninstall.nsi) only checks; the installer also removes.
!ifndef GRAINPIT_CHECK_ONLY
!insertmacro GRAINPIT_CANCEL_FUNCTION "un."
!insertmacro GRAINPIT_CLOSED_FUNCTION "un."

; Before the installer writes a file: neither the folder it installs to nor
; that of an installed version may be in use; then that version's own
; uninstaller proper removes it, run in place so that its status is known.
Function GrainpitBeforeInstall
  Push $R0
  ReadRegStr $R0 SHCTX "Software\Microsoft\Windows\CurrentVersion\Uninstall\Grainpit" "UninstallString"
  ; "C:\...\Uninstall.exe" -> C:\...
  ${If} $R0 != ""
    StrCpy $R0 $R0 "" 1
    StrCpy $R0 $R0 -15
  ${EndIf}
  Push $INSTDIR
  Call GrainpitClosed
  ${If} $R0 != ""
  ${AndIf} ${FileExists} "$R0\Uninstall.exe"
    Push $R0
    Call GrainpitClosed
    Push $R1
    StrCpy $R1 "$R0\${GRAINPIT_REMOVER}"
    ClearErrors
    ExecWait '"$R1" /S _?=$R0' $R1
    ${If} ${Errors}
    ${OrIf} $R1 != 0
      SetErrorLevel 2
      Abort "The installed version in $R0 could not be removed."
    ${EndIf}
    ; Run in place, the uninstaller cannot remove its own file.
    Delete "$R0\${GRAINPIT_REMOVER}"
    Delete "$R0\Uninstall.exe"
    RMDir "$R0"
    Pop $R1
  ${EndIf}
  SetOutPath $INSTDIR  ; again, if the old version's removal took it
  Pop $R0
FunctionEnd

; Uninstall.exe, which started this uninstaller and ends at once, keeps
; its file from being deleted until it has ended.
Function un.GrainpitDeleteStarter
  Push $R0
  StrCpy $R0 0
  ${Do}
    ClearErrors
    Delete "$INSTDIR\Uninstall.exe"
    ${IfNot} ${Errors}
    ${OrIf} $R0 >= 100
      ${Break}
    ${EndIf}
    Sleep 100
    IntOp $R0 $R0 + 1
  ${Loop}
  Pop $R0
FunctionEnd
!endif
