; Uninstall.exe, what the Start menu, the list of installed programs and
; users run. The uninstaller proper first hands over to a copy of itself
; and ends with status 0 before any of its checks, so its status would not
; tell a silent run that found Grainpit running. This one runs as it is:
; while Grainpit runs from its folder it changes nothing (asked: Retry or
; Cancel; silent: status 2); otherwise it starts the uninstaller proper,
; which also removes this file once this has ended.
;   makensis -DICON=grainpit.ico -DRUNNING=running.nsh -DGRAINPIT_REMOVER=Remove.exe
;            -DOUT=Uninstall.exe uninstall.nsi

Unicode true
Target amd64-unicode
RequestExecutionLevel admin  ; the uninstaller proper asks for it too
SetCompressor /SOLID lzma
Name Grainpit
Caption "Grainpit Uninstall"
Icon "${ICON}"
OutFile "${OUT}"

!define GRAINPIT_CHECK_ONLY
!include "${RUNNING}"

Function .onInit
  StrCpy $INSTDIR $EXEDIR
  Push $INSTDIR
  Call GrainpitClosed
  ClearErrors
  ${If} ${Silent}
    Exec '"$INSTDIR\${GRAINPIT_REMOVER}" /S'
  ${Else}
    Exec '"$INSTDIR\${GRAINPIT_REMOVER}"'
  ${EndIf}
  ${If} ${Errors}
    SetErrorLevel 2
    MessageBox MB_OK|MB_ICONSTOP "$INSTDIR\${GRAINPIT_REMOVER} could not be started: nothing was changed." /SD IDOK
  ${Else}
    SetErrorLevel 0
  ${EndIf}
  Quit
FunctionEnd

Section
SectionEnd
