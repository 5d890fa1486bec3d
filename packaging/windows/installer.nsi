; The Windows installer: a per-user install of the folder that `cmake --install` lays out, with
; no administrator rights. Built by packaging/windows/make-installer.sh, which passes:
;   VERSION      the application version, e.g. 0.1.28
;   STAGE        the laid-out folder (quorvantelios.exe, server\, bin\node.exe, icons\)
;   OUTFILE      the installer to write
;   UNINSTALL_LIST  an include file deleting exactly the files and folders of STAGE
;   INSTALLED_KB the size of STAGE in KiB, shown by the system's list of programs
;   ICON         the application icon (.ico)
;   COMPRESSOR   optional: lzma (the default, smallest) or zlib (faster, for test builds)

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
!ifndef COMPRESSOR
  !define COMPRESSOR lzma
!endif
SetCompressor /SOLID ${COMPRESSOR}

!include LogicLib.nsh
!include MUI2.nsh

!define PRODUCT "Quorvantelios"
!define EXE "quorvantelios.exe"
; The uninstall entry is named by the application identifier, which no other product uses.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\com.quorvantelios.desktop"
; Start at login writes a value named after the package name under this key.
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "quorvantelios"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
; The progress bar and the current step; the log stays behind "Show details".
ShowInstDetails hide
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "LegalCopyright" ""

; The standard wizard: welcome, progress, and a finish page that starts the program.
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEPAGE_TITLE "Welcome to ${PRODUCT} ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "Setup will install ${PRODUCT}, GST billing and accounting, for you on this computer. It needs no administrator rights.$\r$\n$\r$\nIf ${PRODUCT} is running, Setup asks before it closes it. Your data stays as it is.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "${PRODUCT} is installed"
!define MUI_FINISHPAGE_TEXT "${PRODUCT} ${VERSION} is installed. You find it in the Start menu.$\r$\n$\r$\nClick Finish to close Setup."
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Set when Setup ended a running launcher: a silent update starts it again when it is done.
Var EndedRunningProgram

; Ends every process whose executable lies in $INSTDIR: the launcher, and the server's
; node.exe, which outlives the launcher after "Quit". Their files can be replaced or removed
; only once they are gone. Pass 0 in $R9 to count them, 1 to end them; the count is left in $R8.
!macro END_PROGRAMS_IN_FOLDER un
Function ${un}ProgramsInFolder
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  StrCpy $R8 0
  StrCpy $6 "$INSTDIR\"
  StrLen $5 $6
  ; TH32CS_SNAPPROCESS
  System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .r0'
  ${If} $0 P<> -1
    ; PROCESSENTRY32W is 568 bytes on x64; its process id is the third 32-bit field.
    System::Alloc 568
    Pop $1
    System::Call '*$1(i 568)'
    System::Call 'kernel32::Process32FirstW(p r0, p r1) i .r2'
    ${DoWhile} $2 <> 0
      System::Call '*$1(i, i, i .r3)'
      ; PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION
      System::Call 'kernel32::OpenProcess(i 0x101001, i 0, i r3) p .r4'
      ${If} $4 P<> 0
        System::Call 'kernel32::QueryFullProcessImageNameW(p r4, i 0, w .r3, *i ${NSIS_MAX_STRLEN}) i .r2'
        ${If} $2 <> 0
          StrCpy $3 $3 $5
          ; StrCmp ignores letter case, as Windows paths do.
          ${If} $3 == $6
            IntOp $R8 $R8 + 1
            ${If} $R9 = 1
              System::Call 'kernel32::TerminateProcess(p r4, i 1)'
              System::Call 'kernel32::WaitForSingleObject(p r4, i 10000)'
            ${EndIf}
          ${EndIf}
        ${EndIf}
        System::Call 'kernel32::CloseHandle(p r4)'
      ${EndIf}
      System::Call '*$1(i 568)'
      System::Call 'kernel32::Process32NextW(p r0, p r1) i .r2'
    ${Loop}
    System::Free $1
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Asks before ending the running program (silent runs do not ask) and gives up when refused.
Function ${un}EndRunningProgram
  StrCpy $R9 0
  Call ${un}ProgramsInFolder
  ${If} $R8 > 0
    MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION \
      "${PRODUCT} is running. Setup will close it and its server.$\r$\n$\r$\nChoose OK to close it now, or Cancel to stop." \
      /SD IDOK IDOK end_it
    Abort "${PRODUCT} is still running; nothing was changed."
    end_it:
    StrCpy $EndedRunningProgram 1
    StrCpy $R9 1
    Call ${un}ProgramsInFolder
    StrCpy $R9 0
    Call ${un}ProgramsInFolder
    ${If} $R8 > 0
      MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} could not be closed; nothing was changed." /SD IDOK
      Abort "${PRODUCT} could not be closed; nothing was changed."
    ${EndIf}
  ${EndIf}
FunctionEnd
!macroend
!insertmacro END_PROGRAMS_IN_FOLDER ""
!insertmacro END_PROGRAMS_IN_FOLDER "un."

Function .onInit
  SetShellVarContext current
  SetRegView 64
FunctionEnd

Function un.onInit
  SetShellVarContext current
  SetRegView 64
FunctionEnd

; The installed launcher, started in its own folder as the shortcut starts it.
Function StartProgram
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\${EXE}"'
FunctionEnd

; An interactive update starts the program from the finish page ("Start ${PRODUCT}" is checked);
; a silent one starts the launcher it ended again, into the notification area as at login.
Function .onInstSuccess
  ${If} ${Silent}
  ${AndIf} $EndedRunningProgram == 1
    SetOutPath "$INSTDIR"
    Exec '"$INSTDIR\${EXE}" --hidden'
  ${EndIf}
FunctionEnd

; The new files go into a fresh folder beside the install folder, which then takes the old
; folder's place by two renames: a failure at any step leaves the old install as it was.
Section "Install"
  StrCpy $R0 "$INSTDIR.new"
  StrCpy $R1 "$INSTDIR.old"

  ; Never take over a folder that holds something else: the swap below replaces it whole.
  ${If} ${FileExists} "$INSTDIR\*.*"
  ${AndIfNot} ${FileExists} "$INSTDIR\${EXE}"
  ${AndIfNot} ${FileExists} "$INSTDIR\Uninstall.exe"
    StrCpy $2 0
    FindFirst $0 $1 "$INSTDIR\*.*"
    ${DoWhile} $1 != ""
      ${If} $1 != "."
      ${AndIf} $1 != ".."
        StrCpy $2 1
      ${EndIf}
      FindNext $0 $1
    ${Loop}
    FindClose $0
    ${If} $2 = 1
      MessageBox MB_OK|MB_ICONSTOP "$INSTDIR holds other files; choose an empty folder." /SD IDOK
      Abort "$INSTDIR holds other files; nothing was changed."
    ${EndIf}
  ${EndIf}

  Call EndRunningProgram

  RMDir /r "$R0"
  RMDir /r "$R1"
  ClearErrors
  SetOutPath "$R0"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$R0\Uninstall.exe"
  ${If} ${Errors}
    SetOutPath "$TEMP"
    RMDir /r "$R0"
    MessageBox MB_OK|MB_ICONSTOP "The files could not be written to $R0; nothing was changed." /SD IDOK
    Abort "The files could not be written; nothing was changed."
  ${EndIf}

  SetOutPath "$TEMP"
  ${If} ${FileExists} "$INSTDIR\*.*"
    ClearErrors
    Rename "$INSTDIR" "$R1"
    ${If} ${Errors}
      RMDir /r "$R0"
      MessageBox MB_OK|MB_ICONSTOP "$INSTDIR is in use by another program; close it and run Setup again. Nothing was changed." /SD IDOK
      Abort "$INSTDIR is in use; nothing was changed."
    ${EndIf}
  ${EndIf}
  ClearErrors
  Rename "$R0" "$INSTDIR"
  ${If} ${Errors}
    Rename "$R1" "$INSTDIR"
    RMDir /r "$R0"
    MessageBox MB_OK|MB_ICONSTOP "$INSTDIR could not be replaced; nothing was changed." /SD IDOK
    Abort "$INSTDIR could not be replaced; nothing was changed."
  ${EndIf}
  RMDir /r "$R1"

  ; The shortcut starts the program in its own folder.
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${INSTALLED_KB}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes what the installer put there, the shortcut, the uninstall entry and the start at
; login value; the user's data (logs, web data under the application's own LocalAppData folder)
; stays.
Section "Uninstall"
  Call un.EndRunningProgram

  !include "${UNINSTALL_LIST}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ; Only an administrator may change the machine's key; for anyone else this fails harmlessly.
  DeleteRegValue HKLM "${RUN_KEY}" "${RUN_VALUE}"
SectionEnd
