; The Twinfolds installer. Puts the program, Uninstall, the help file and the removal script
; into the chosen directory, adds a Start-menu shortcut, the program's "App Paths" entry (its
; "Path" value is where the program finds its help file) and an entry in the list of installed
; programs that runs Uninstall with the script. Removal is Uninstall's job alone: the script
; names exactly what this installer made, so it removes that and nothing else.
;
; makensis -DTF_PROGRAM=... -DTF_UNINSTALL=... -DTF_OUT=... -DTF_VERSION=1.09 -DTF_VERSION_MAJOR=1
;          -DTF_VERSION_MINOR=9 "-DTF_COPYRIGHT=..." [-DTF_HELP=...] [-DTF_ICON=...]
; The version and the rights notice come from the build (CMakeLists.txt), as the programs' do.
; Runs interactively, or silently with /S; /D=DIRECTORY (last, unquoted) names the directory.

Unicode false  ; the script is 8-bit text, read by Uninstall's ANSI calls
!include "FileFunc.nsh"

!define PRODUCT "Twinfolds"
!define APP_PATHS "Software\Microsoft\Windows\CurrentVersion\App Paths\Twinfolds.exe"
!define REMOVE_ENTRY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Twinfolds"

Name "${PRODUCT}"
OutFile "${TF_OUT}"
InstallDir "$PROGRAMFILES\${PRODUCT}"
InstallDirRegKey HKLM "${APP_PATHS}" "Path"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
BrandingText "Brackenhill Software"
!ifdef TF_ICON
Icon "${TF_ICON}"
!endif

; The installer's own version resource.
VIProductVersion "${TF_VERSION_MAJOR}.${TF_VERSION_MINOR}.0.0"
VIFileVersion "${TF_VERSION_MAJOR}.${TF_VERSION_MINOR}.0.0"
VIAddVersionKey /LANG=2057 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=2057 "CompanyName" "Brackenhill Software"
VIAddVersionKey /LANG=2057 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=2057 "FileVersion" "${TF_VERSION}"
VIAddVersionKey /LANG=2057 "ProductVersion" "${TF_VERSION}"
VIAddVersionKey /LANG=2057 "OriginalFilename" "${PRODUCT}-setup.exe"
VIAddVersionKey /LANG=2057 "LegalCopyright" "${TF_COPYRIGHT}"

Page directory
Page instfiles

Var made     ; "dir:" lines for the directories above the install directory made now
Var script   ; the removal script being written

Function .onInit
    SetShellVarContext all
FunctionEnd

; The directories above $INSTDIR that do not exist yet, innermost first, as script lines.
Function NoteMadeDirectories
    StrCpy $made ""
    ${GetParent} "$INSTDIR" $0
    loop:
        StrCmp $0 "" done
        IfFileExists "$0\*.*" done
        StrCpy $made "$made$\r$\ndir:$0"
        ${GetParent} "$0" $0
        Goto loop
    done:
FunctionEnd

Section
    Call NoteMadeDirectories
    SetOutPath "$INSTDIR"
    File "/oname=Twinfolds.exe" "${TF_PROGRAM}"
    File "/oname=Uninstall.exe" "${TF_UNINSTALL}"
!ifdef TF_HELP
    File "/oname=Twinfolds.chm" "${TF_HELP}"
!endif
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\Twinfolds.exe"

    WriteRegStr HKLM "${APP_PATHS}" "" "$INSTDIR\Twinfolds.exe"
    WriteRegStr HKLM "${APP_PATHS}" "Path" "$INSTDIR"
    WriteRegStr HKLM "${REMOVE_ENTRY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${REMOVE_ENTRY}" "Publisher" "Brackenhill Software"
    WriteRegStr HKLM "${REMOVE_ENTRY}" "DisplayVersion" "${TF_VERSION}"
    WriteRegDWORD HKLM "${REMOVE_ENTRY}" "VersionMajor" ${TF_VERSION_MAJOR}
    WriteRegDWORD HKLM "${REMOVE_ENTRY}" "VersionMinor" ${TF_VERSION_MINOR}
    WriteRegStr HKLM "${REMOVE_ENTRY}" "DisplayIcon" "$INSTDIR\Twinfolds.exe"
    WriteRegStr HKLM "${REMOVE_ENTRY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${REMOVE_ENTRY}" "UninstallString" '"$INSTDIR\Uninstall.exe" "$INSTDIR\Uninstall.txt"'
    WriteRegDWORD HKLM "${REMOVE_ENTRY}" "NoModify" 1
    WriteRegDWORD HKLM "${REMOVE_ENTRY}" "NoRepair" 1

    ; Uninstall's own file and the directories holding it come last: it defers them to its
    ; temporary copy, which removes them in this order once Uninstall has ended.
    FileOpen $script "$INSTDIR\Uninstall.txt" w
    FileWrite $script "link:$SMPROGRAMS\${PRODUCT}.lnk$\r$\n"
    FileWrite $script "file:$INSTDIR\Twinfolds.exe$\r$\n"
!ifdef TF_HELP
    FileWrite $script "file:$INSTDIR\Twinfolds.chm$\r$\n"
!endif
    FileWrite $script "key:HKEY_LOCAL_MACHINE\${APP_PATHS}\$\r$\n"
    FileWrite $script "key:HKEY_LOCAL_MACHINE\${REMOVE_ENTRY}\$\r$\n"
    FileWrite $script "file:$INSTDIR\Uninstall.txt$\r$\n"
    FileWrite $script "file:$INSTDIR\Uninstall.exe$\r$\n"
    FileWrite $script "dir:$INSTDIR$made$\r$\n"
    FileClose $script

    ; What the installed files take, in KiB rounded up, for the list of installed programs.
    ${GetSize} "$INSTDIR" "/S=0B" $0 $1 $2
    IntOp $0 $0 + 1023
    IntOp $0 $0 / 1024
    WriteRegDWORD HKLM "${REMOVE_ENTRY}" "EstimatedSize" $0
SectionEnd
