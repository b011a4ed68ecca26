; What the VELD72 installer and uninstaller do beyond copying the files:
; version information, the firewall rules, and a check that none of the
; programs runs while they are replaced or removed. Included by the
; installer script CPack writes (packaging/windows/Package.cmake).

VIProductVersion "@VELD72_VERSION_QUAD@"
VIFileVersion "@VELD72_VERSION_QUAD@"
VIAddVersionKey /LANG=1033 "ProductName" "VELD72"
VIAddVersionKey /LANG=1033 "ProductVersion" "@PROJECT_VERSION@"
VIAddVersionKey /LANG=1033 "FileVersion" "@PROJECT_VERSION@"
VIAddVersionKey /LANG=1033 "FileDescription" "VELD72 @PROJECT_VERSION@ installer"
VIAddVersionKey /LANG=1033 "CompanyName" "VELD72 developers"
VIAddVersionKey /LANG=1033 "LegalCopyright" "VELD72 developers"

; A program that runs cannot be opened for writing: $R9 is set to the first
; of the three that is held so, or left empty.
!macro VELD72_HELD ID FILE
  StrCmp $R9 "" 0 veld72_held_${ID}
  IfFileExists "$INSTDIR\${FILE}" 0 veld72_held_${ID}
  ClearErrors
  FileOpen $R8 "$INSTDIR\${FILE}" a
  IfErrors 0 +3
    StrCpy $R9 "${FILE}"
    Goto veld72_held_${ID}
  FileClose $R8
  veld72_held_${ID}:
!macroend

; Asks the user to quit VELD72 (and the virtual unit) until none of the
; programs runs; Cancel, or a silent run, ends the installation or removal
; with nothing changed.
!macro VELD72_WAIT_UNTIL_NOT_RUNNING
  veld72_check_running:
  StrCpy $R9 ""
  !insertmacro VELD72_HELD 1 "VELD72.exe"
  !insertmacro VELD72_HELD 2 "veld72-unit.exe"
  !insertmacro VELD72_HELD 3 "veld72-tryout.exe"
  StrCmp $R9 "" veld72_not_running
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "VELD72 is running ($R9).$\n$\nQuit VELD72 and close the virtual unit's window, then click Retry." \
    /SD IDCANCEL IDRETRY veld72_check_running
  SetErrorLevel 2
  Abort "VELD72 is running ($R9): nothing was changed."
  veld72_not_running:
!macroend

; An earlier installation, found by the folder the installer keeps in the
; registry, is removed by its own uninstaller first (silently, in its place),
; once none of its programs runs.
!macro VELD72_REMOVE_EARLIER_VERSION
  ReadRegStr $R7 SHCTX "Software\@CPACK_PACKAGE_VENDOR@\VELD72" ""
  StrCmp $R7 "" veld72_no_earlier_version
  IfFileExists "$R7\Uninstall.exe" 0 veld72_no_earlier_version
  ExecWait '"$R7\Uninstall.exe" /S _?=$R7' $R6
  Delete "$R7\Uninstall.exe"
  veld72_no_earlier_version:
!macroend

; The unit's reports (UDP port 9002) and discovery replies (port 9001) come
; unasked as far as the firewall is concerned: without a rule Windows drops
; them on a network classed Public, or when the user cancelled its question.
; Every profile, as an audio network without a gateway is classed Public.
; The virtual unit listens on the ports its options name.
!macro VELD72_REMOVE_FIREWALL_RULES
  nsExec::ExecToLog 'netsh advfirewall firewall delete rule name="VELD72"'
  Pop $R8
  nsExec::ExecToLog 'netsh advfirewall firewall delete rule name="VELD72 virtual unit"'
  Pop $R8
!macroend

!macro VELD72_ADD_FIREWALL_RULES
  !insertmacro VELD72_REMOVE_FIREWALL_RULES
  nsExec::ExecToLog 'netsh advfirewall firewall add rule name="VELD72" dir=in action=allow program="$INSTDIR\VELD72.exe" protocol=UDP localport=9001,9002 profile=any enable=yes'
  Pop $R8
  nsExec::ExecToLog 'netsh advfirewall firewall add rule name="VELD72 virtual unit" dir=in action=allow program="$INSTDIR\veld72-unit.exe" protocol=UDP profile=any enable=yes'
  Pop $R8
!macroend
