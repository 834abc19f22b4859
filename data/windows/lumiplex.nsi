; Lumiplex's installer for Windows, made with NSIS by ./build.sh windows.
;
; A per-user install: no administrator rights, everything under the user's
; own folders and HKEY_CURRENT_USER. It puts the program in
; %LOCALAPPDATA%\Programs\Lumiplex (or where the user chooses), a Start menu
; entry, the .ll file type (opened with lumiplex.exe, shown with its icon)
; and an entry under "Installed apps" whose uninstaller removes exactly
; what was installed. The settings (the registry key
; HKCU\Software\Lumiplex\lumiplex) and the work kept against a crash
; (%LOCALAPPDATA%\lumiplex\recovery) stay unless the user ticks "Also
; remove my settings" (or gives /REMOVESETTINGS to a silent uninstall).
; /S installs and uninstalls silently. An install over an older version
; runs that version's own uninstaller first, keeping the settings.
;
; makensis -DVERSION=0.2 -DVIVERSION=0.2.0.0 -DSTAGE=<the zip's folder>
;          -DUNINSTALL_LIST=<file> -DICON=<.ico> -DOUTFILE=<setup.exe>
; STAGE holds what is installed; UNINSTALL_LIST the Delete and RMDir lines
; for exactly those files and folders (build.sh writes both).

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
ManifestSupportedOS Win10
SetCompressor /SOLID lzma

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include nsDialogs.nsh
!include WinVer.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumiplex"
!define PROGID "Lumiplex.List"
!define SETTINGS_KEY "Software\Lumiplex\lumiplex"
!define HKCU_HANDLE 0x80000001   ; HKEY_CURRENT_USER and KEY_READ, for the calls into advapi32
!define KEY_READ 0x20019
!define SHCNE_ASSOCCHANGED 0x08000000

Name "Lumiplex"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Lumiplex"
; Over an earlier install: where that one is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Lumiplex ${VERSION}"

VIProductVersion "${VIVERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "Lumiplex"
VIAddVersionKey /LANG=1033 "CompanyName" "Lumiplex developers"
VIAddVersionKey /LANG=1033 "FileDescription" "Lumiplex ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 Lumiplex developers. GPL-3.0-or-later"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!define MUI_WELCOMEPAGE_TEXT "This installs Lumiplex ${VERSION} for you alone: no administrator rights are needed.$\r$\n$\r$\nLumiplex draws line patterns for a home-built laser projector and plays them to it over a serial (COM) port.$\r$\n$\r$\nClose Lumiplex before going on."
!insertmacro MUI_PAGE_WELCOME
; The GPL asks for no agreement: the page shows it and goes on.
!define MUI_PAGE_HEADER_TEXT "Licence"
!define MUI_PAGE_HEADER_SUBTEXT "What you may do with Lumiplex."
!define MUI_LICENSEPAGE_TEXT_TOP "Lumiplex is free software under the GNU General Public License, version 3 or later."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "You need not accept this licence to use Lumiplex; it says what you may do when you pass it on or change it."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\lumiplex.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Lumiplex"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README-Windows.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show README-Windows.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

UninstPage custom un.SettingsPage un.SettingsPageLeave
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Deletes an HKCU key only when it holds neither keys nor values (NSIS's
; /ifempty looks at the keys only, and so does Wine's SHDeleteEmptyKey,
; while .ll may hold another program's value). Uses $6 to $9.
!macro DeleteEmptyKey KEY
  System::Call 'advapi32::RegOpenKeyExW(p ${HKCU_HANDLE}, w "${KEY}", i 0, i ${KEY_READ}, *p .r8) i .r9'
  ${If} $9 == 0
    System::Call 'advapi32::RegQueryInfoKeyW(p r8, p 0, p 0, p 0, *i .r6, p 0, p 0, *i .r7, p 0, p 0, p 0, p 0) i .r9'
    System::Call 'advapi32::RegCloseKey(p r8)'
    ${If} $9 == 0
    ${AndIf} $6 == 0
    ${AndIf} $7 == 0
      DeleteRegKey HKCU "${KEY}"
    ${EndIf}
  ${EndIf}
!macroend

Function .onInit
  SetShellVarContext current
  ${IfNot} ${AtLeastWin10}
    MessageBox MB_ICONSTOP "Lumiplex needs 64-bit Windows 10 or 11." /SD IDOK
    Abort
  ${EndIf}
FunctionEnd

Section "Lumiplex"
  SetShellVarContext current

  ; An earlier install goes first, through its own uninstaller (which knows
  ; its files and keeps the settings), run in place and waited for. The
  ; folders it made stay made by us.
  ReadRegStr $5 HKCU "${UNINSTALL_KEY}" "MadeFolder"
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\uninstall.exe"
    DetailPrint "Removing the installed version from $0"
    ExecWait '"$0\uninstall.exe" /S _?=$0'
    Delete "$0\uninstall.exe"
    RMDir "$0"
  ${EndIf}

  ; The folders above $INSTDIR that this install makes, up to the topmost:
  ; the uninstaller takes them away again when they are empty.
  StrCpy $1 "$INSTDIR"
  StrCpy $2 ""
  ${Do}
    ${GetParent} "$1" $1
    ${If} $1 == ""
    ${OrIf} ${FileExists} "$1\*.*"
      ${ExitDo}
    ${EndIf}
    StrCpy $2 "$1"
  ${Loop}
  StrLen $3 "$5\"
  StrCpy $4 "$INSTDIR" $3
  ${If} $5 != ""
  ${AndIf} $4 == "$5\"
    StrCpy $2 "$5"
  ${EndIf}

  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ${If} $2 != ""
    WriteRegStr HKCU "${UNINSTALL_KEY}" "MadeFolder" "$2"
  ${EndIf}

  CreateShortcut "$SMPROGRAMS\Lumiplex.lnk" "$INSTDIR\lumiplex.exe" "" "$INSTDIR\lumiplex.exe" 0 \
    SW_SHOWNORMAL "" "Line patterns for a home-built laser projector"

  ; The .ll file type. Another program's claim on .ll is kept, to be given
  ; back when Lumiplex goes.
  ReadRegStr $0 HKCU "Software\Classes\.ll" ""
  ${If} $0 != ""
  ${AndIf} $0 != "${PROGID}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "ReplacedListType" $0
  ${EndIf}
  WriteRegStr HKCU "Software\Classes\.ll" "" "${PROGID}"
  WriteRegStr HKCU "Software\Classes\.ll\OpenWithProgids" "${PROGID}" ""
  WriteRegStr HKCU "Software\Classes\${PROGID}" "" "Lumiplex laser list"
  WriteRegStr HKCU "Software\Classes\${PROGID}\DefaultIcon" "" '"$INSTDIR\lumiplex.exe",0'
  WriteRegStr HKCU "Software\Classes\${PROGID}\shell" "" "open"
  WriteRegStr HKCU "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\lumiplex.exe" "%1"'
  ; "Open with" knows the program by its name.
  WriteRegStr HKCU "Software\Classes\Applications\lumiplex.exe" "FriendlyAppName" "Lumiplex"
  WriteRegStr HKCU "Software\Classes\Applications\lumiplex.exe\SupportedTypes" ".ll" ""
  WriteRegStr HKCU "Software\Classes\Applications\lumiplex.exe\shell\open\command" "" '"$INSTDIR\lumiplex.exe" "%1"'
  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'

  ; "Installed apps".
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Lumiplex"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Lumiplex developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\lumiplex.exe",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; ---- The uninstaller -------------------------------------------------------

Var RemoveSettings      ; 1: the settings and the kept work go too
Var RemoveSettingsBox

Function un.onInit
  SetShellVarContext current
  StrCpy $RemoveSettings 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVESETTINGS" $1
  ${IfNot} ${Errors}
    StrCpy $RemoveSettings 1
  ${EndIf}
FunctionEnd

Function un.SettingsPage
  !insertmacro MUI_HEADER_TEXT "Your settings" "They can stay for a later install of Lumiplex."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 72u "Lumiplex keeps its settings (the recent lists, the window's size, the folder the file dialogs open in) in the registry under HKEY_CURRENT_USER\${SETTINGS_KEY}, and unsaved work kept against a crash in $LOCALAPPDATA\lumiplex\recovery.$\r$\n$\r$\nThey stay unless you tick the box below. Your lists (.ll files) stay in any case."
  Pop $0
  ${NSD_CreateCheckbox} 0 80u 100% 12u "&Also remove my settings"
  Pop $RemoveSettingsBox
  ${If} $RemoveSettings == 1
    ${NSD_Check} $RemoveSettingsBox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function un.SettingsPageLeave
  ${NSD_GetState} $RemoveSettingsBox $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $RemoveSettings 1
  ${Else}
    StrCpy $RemoveSettings 0
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext current

  ; The files installed, by name (never the whole folder, which the user
  ; may have chosen to be one of their own), then the folders left empty.
  !include "${UNINSTALL_LIST}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; And the folders the install made above it, when empty, up to the
  ; topmost one (if it is one of $INSTDIR's own: nothing else is touched).
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "MadeFolder"
  StrLen $1 "$0\"
  StrCpy $2 "$INSTDIR" $1
  ${If} $0 != ""
  ${AndIf} $2 == "$0\"
    StrCpy $1 "$INSTDIR"
    ${Do}
      ${GetParent} "$1" $1
      ${If} $1 == ""
        ${ExitDo}
      ${EndIf}
      RMDir "$1"
      ${If} $1 == $0
        ${ExitDo}
      ${EndIf}
    ${Loop}
  ${EndIf}

  Delete "$SMPROGRAMS\Lumiplex.lnk"

  ; The file type: .ll goes back to what it was before, if it still is ours.
  ReadRegStr $0 HKCU "Software\Classes\.ll" ""
  ${If} $0 == "${PROGID}"
    ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "ReplacedListType"
    ${If} $1 != ""
      WriteRegStr HKCU "Software\Classes\.ll" "" $1
    ${Else}
      DeleteRegValue HKCU "Software\Classes\.ll" ""
    ${EndIf}
  ${EndIf}
  DeleteRegValue HKCU "Software\Classes\.ll\OpenWithProgids" "${PROGID}"
  !insertmacro DeleteEmptyKey "Software\Classes\.ll\OpenWithProgids"
  !insertmacro DeleteEmptyKey "Software\Classes\.ll"
  DeleteRegKey HKCU "Software\Classes\${PROGID}"
  DeleteRegKey HKCU "Software\Classes\Applications\lumiplex.exe"
  !insertmacro DeleteEmptyKey "Software\Classes\Applications"
  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'

  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  !insertmacro DeleteEmptyKey "Software\Microsoft\Windows\CurrentVersion\Uninstall"

  ${If} $RemoveSettings == 1
    DeleteRegKey HKCU "${SETTINGS_KEY}"
    !insertmacro DeleteEmptyKey "Software\Lumiplex"
    RMDir /r "$LOCALAPPDATA\lumiplex\recovery"
    RMDir "$LOCALAPPDATA\lumiplex"
  ${EndIf}
SectionEnd
