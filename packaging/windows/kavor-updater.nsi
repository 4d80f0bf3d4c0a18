; The Windows installer of Kavor Updater, made by makensis (Debian's nsis) from the files of a
; Windows build; cmake/WindowsPackaging.cmake runs it as
;     makensis -DVERSION=1.2.3 -DPAYLOAD=dir -DTASK_TEMPLATE=file -DOUTFILE=setup.exe [-DICON=file.ico]
; PAYLOAD holds the files it installs: kavor-updater.exe, kavor-updater.com, kavor-unzip.exe,
; kavor-get.exe and config.ini.example. Without ICON the installer has NSIS's own icon.
;
; Where: a machine-wide installation, by default into Program Files\Kavor Updater, whose folder
; only administrators and SYSTEM may change. config.ini lives beside the program, and a scheduled
; task may run that program as SYSTEM: a folder that ordinary users could write would let any of
; them run code, or unpack an archive anywhere, as SYSTEM. So the settings and an update by hand
; are an administrator's (the Start menu entry asks to run as one), as the antivirus's own
; directory, which unpacking writes, is.
;
; Command line (besides NSIS's own /S and /D=folder, which comes last and unquoted):
;     /TASK      registers the scheduled task (the component "Scheduled updates")
;     /NOTASK    does not, and removes one an earlier installation registered
; Without either, the component is chosen when the task is already there, so an upgrade keeps it.
;
; The installer ships no config.ini and never writes one: an upgrade keeps config.ini, the
; archives in basa and a task already registered, as they are. The uninstaller removes what the
; installer put there, the task and the task's logs; config.ini and the archives stay, and with
; them the folders that hold them.

Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!define PRODUCT "Kavor Updater"
!define PUBLISHER "Kavor Updater developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KavorUpdater"
!define TASK_NAME "Kavor Updater"
; Where Windows keeps the definition of each registered task (and Wine too): the one test of
; "is it registered" that both answer alike, as Wine's schtasks /Query reports nothing.
!define TASK_FILE "$SYSDIR\Tasks\${TASK_NAME}"
!define TASK_XML "kavor-updater-task.xml"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

!include FileFunc.nsh
!include LogicLib.nsh
!include MUI2.nsh
!include Sections.nsh
!include TextFunc.nsh
!include WordFunc.nsh

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; An upgrade goes where the installation is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

!ifdef ICON
    !define MUI_ICON "${ICON}"
    !define MUI_UNICON "${ICON}"
!endif
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The one that matches the system's language, else the first.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Russian"

LangString SecProgramText ${LANG_ENGLISH} "The program and its console twin, kavor-unzip, kavor-get, config.ini.example, the archive folder basa."
LangString SecProgramText ${LANG_RUSSIAN} "Программа и её консольный двойник, kavor-unzip, kavor-get, config.ini.example, каталог архивов basa."
LangString SecTaskName ${LANG_ENGLISH} "Scheduled updates"
LangString SecTaskName ${LANG_RUSSIAN} "Обновление по расписанию"
LangString SecTaskText ${LANG_ENGLISH} "Updates the databases every 4 hours, as SYSTEM. The log: update.log in the program's folder."
LangString SecTaskText ${LANG_RUSSIAN} "Обновление баз каждые 4 часа от имени SYSTEM. Журнал: update.log в каталоге программы."
LangString ShortcutText ${LANG_ENGLISH} "Updates the Kavor antivirus databases"
LangString ShortcutText ${LANG_RUSSIAN} "Обновление баз антивируса Kavor"
LangString RightsFailed ${LANG_ENGLISH} "The rights of the program's folder could not be set (icacls: $0). Check that only administrators and SYSTEM may change it."
LangString RightsFailed ${LANG_RUSSIAN} "Не удалось задать права каталога программы (icacls: $0). Проверьте, что изменять его могут только администраторы и SYSTEM."
LangString TaskFailed ${LANG_ENGLISH} "The scheduled task could not be registered (schtasks: $0)."
LangString TaskFailed ${LANG_RUSSIAN} "Не удалось создать задание планировщика (schtasks: $0)."

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${PUBLISHER}"

Section "!${PRODUCT}" SecProgram
    SectionIn RO
    SetOutPath "$INSTDIR"
    ; Before any file is there, so that each inherits the folder's rights: administrators and
    ; SYSTEM may change it, users read and run it, whatever the folder it is in (a new folder in
    ; C:\ would let every user change it).
    nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$INSTDIR" /inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX'
    Pop $0
    ${If} $0 != 0
        MessageBox MB_OK|MB_ICONEXCLAMATION "$(RightsFailed)" /SD IDOK
        SetErrorLevel 2
    ${EndIf}

    File "${PAYLOAD}\kavor-updater.exe"
    File "${PAYLOAD}\kavor-updater.com"
    File "${PAYLOAD}\kavor-unzip.exe"
    File "${PAYLOAD}\kavor-get.exe"
    File "${PAYLOAD}\config.ini.example"
    CreateDirectory "$INSTDIR\basa"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    SetShellVarContext all
    CreateShortcut "${SHORTCUT}" "$INSTDIR\kavor-updater.exe" "" "$INSTDIR\kavor-updater.exe" 0 \
        SW_SHOWNORMAL "" "$(ShortcutText)"
    ; Run as administrator: the RunAsUser bit (0x2000) of the link's LinkFlags, the four bytes at
    ; offset 0x14 of a .lnk file (MS-SHLLINK), as the shortcut's Advanced properties set it.
    FileOpen $0 "${SHORTCUT}" a
    FileSeek $0 0x15 SET
    FileReadByte $0 $1
    IntOp $1 $1 | 0x20
    FileSeek $0 0x15 SET
    FileWriteByte $0 $1
    FileClose $0

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kavor-updater.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    SectionGetSize ${SecProgram} $0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Chosen or not in .onInit; the hidden section below acts on the choice.
Section /o "$(SecTaskName)" SecTask
SectionEnd

Section "-ScheduledTask"
    ${If} ${SectionIsSelected} ${SecTask}
        ; One already there, from an earlier installation, is kept as it is: its schedule may
        ; have been changed since.
        ${IfNot} ${FileExists} "${TASK_FILE}"
            Call WriteTaskDefinition
            nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Create /TN "${TASK_NAME}" /XML "$INSTDIR\${TASK_XML}" /F'
            Pop $0
            ${If} $0 != 0
                MessageBox MB_OK|MB_ICONEXCLAMATION "$(TaskFailed)" /SD IDOK
                SetErrorLevel 2
            ${EndIf}
        ${EndIf}
    ${ElseIf} ${FileExists} "${TASK_FILE}"
        nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Delete /TN "${TASK_NAME}" /F'
        Pop $0
        Delete "$INSTDIR\${TASK_XML}"
    ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "$(SecProgramText)"
    !insertmacro MUI_DESCRIPTION_TEXT ${SecTask} "$(SecTaskText)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
    SetRegView 64
    ${If} ${FileExists} "${TASK_FILE}"
        !insertmacro SelectSection ${SecTask}
    ${EndIf}
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/TASK" $1
    ${IfNot} ${Errors}
        !insertmacro SelectSection ${SecTask}
    ${EndIf}
    ClearErrors
    ${GetOptions} $0 "/NOTASK" $1
    ${IfNot} ${Errors}
        !insertmacro UnselectSection ${SecTask}
    ${EndIf}
FunctionEnd

; Writes $INSTDIR\kavor-updater-task.xml from the template: UTF-16 with its byte order mark, as
; the XML says and schtasks reads whatever the folder's name, with CR LF line ends for Notepad.
Function WriteTaskDefinition
    InitPluginsDir
    File "/oname=$PLUGINSDIR\task.xml.in" "${TASK_TEMPLATE}"
    ; The folder's name as XML text; & is the one sign of XML markup a Windows path can hold.
    ${WordReplace} "$INSTDIR" "&" "&amp;" "+" $R0
    FileOpen $R1 "$PLUGINSDIR\task.xml.in" r
    FileOpen $R2 "$INSTDIR\${TASK_XML}" w
    FileWriteUTF16LE /BOM $R2 ""
    ${Do}
        ClearErrors
        FileRead $R1 $R3
        ${If} ${Errors}
            ${ExitDo}
        ${EndIf}
        ${TrimNewLines} $R3 $R3
        ${WordReplace} $R3 "@PROGRAM_DIR@" $R0 "+" $R3
        ${WordReplace} $R3 "@CMD_EXE@" "$SYSDIR\cmd.exe" "+" $R3
        FileWriteUTF16LE $R2 "$R3$\r$\n"
    ${Loop}
    FileClose $R1
    FileClose $R2
FunctionEnd


Function un.onInit
    SetRegView 64
FunctionEnd

Section "Uninstall"
    ; The task first: no run may start in a folder being emptied. Deleted even when its file
    ; cannot be seen, as a task left behind would keep starting a program that is gone; then
    ; quietly, as there may be none.
    ${If} ${FileExists} "${TASK_FILE}"
        nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Delete /TN "${TASK_NAME}" /F'
    ${Else}
        nsExec::Exec '"$SYSDIR\schtasks.exe" /Delete /TN "${TASK_NAME}" /F'
    ${EndIf}
    Pop $0
    Delete "$INSTDIR\${TASK_XML}"
    Delete "$INSTDIR\update.log"
    Delete "$INSTDIR\update-previous.log"

    Delete "$INSTDIR\kavor-updater.exe"
    Delete "$INSTDIR\kavor-updater.com"
    Delete "$INSTDIR\kavor-unzip.exe"
    Delete "$INSTDIR\kavor-get.exe"
    Delete "$INSTDIR\config.ini.example"
    ; The run lock the program leaves, and what downloads cut short left; the record of the
    ; archives stays with them, and goes when none is left. basa goes only when nothing else is in
    ; it, and the folder only when neither config.ini nor archives are.
    Delete "$INSTDIR\basa\kavor-updater.lock"
    Delete "$INSTDIR\basa\*.kavor-part"
    IfFileExists "$INSTDIR\basa\*.ZIP" +2
        Delete "$INSTDIR\basa\kavor-updater.state"
    RMDir "$INSTDIR\basa"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"

    SetShellVarContext all
    Delete "${SHORTCUT}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
