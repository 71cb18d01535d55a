; The Windows installer, in Chinese: for the current user, without administrator rights, into
; %LOCALAPPDATA%\Programs\keyword-crawler, with a Start-menu folder. The keyword files in data\
; are the user's: an install never replaces them (only a missing settings file is delivered) and
; the uninstaller never removes them, and says where they stay.
;   makensis -DRELEASE=<release.nsh of the build> -DSTAGE=<unpacked release folder>
;            -DSIZE_KB=<the program's size> -DOUTFILE=<setup.exe> installer.nsi
; release.nsh (written by CMake from app/windows/release.nsh.in) names the version, the publisher
; and the icon; scripts/windows passes the rest.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "${RELEASE}"
!include "MUI2.nsh"
!include "LogicLib.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\keyword-crawler"
!define MENU "$SMPROGRAMS\${NAME}"

Name "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\keyword-crawler"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show
BrandingText "${NAME} ${VERSION}"

; The setup program's own version information, as the tool's.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=2052 "FileDescription" "${NAME} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "${LICENCE}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_UNABORTWARNING

!define MUI_WELCOMEPAGE_TEXT "这个程序将把 ${NAME} ${VERSION} 安装到你的电脑上。$\r$\n$\r$\n\
  它只为当前用户安装，不需要管理员权限。如果 ${NAME} 正在运行，请先关闭它。$\r$\n$\r$\n\
  已有的关键词文件和配置（data 文件夹）会原样保留。$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
; The GPL asks for no acceptance: the page shows it, and the button goes on.
!define MUI_LICENSEPAGE_TEXT_TOP "${NAME} 是自由软件，按下面的许可证发布。"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "使用本软件不需要接受这份许可证；复制、修改或分发时请遵守它。\
  点击 [下一步(N)] 继续。"
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\licenses\keyword-crawler-GPL-3.0-or-later.txt"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE FolderChosen
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\keyword-crawler.exe"
!define MUI_FINISHPAGE_RUN_TEXT "现在运行 ${NAME}"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\使用说明.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "查看使用说明"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

; What the uninstaller tells about the keyword files it keeps (set in un.onInit).
Var DataNote
!define MUI_UNCONFIRMPAGE_TEXT_TOP "$DataNote"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE un.UninstallConfirmed
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "${NAME} 已经从你的电脑上卸载。$\r$\n$\r$\n$DataNote"
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "SimpChinese"

; The tool's programs that run from $INSTDIR: Windows lets no one open a running program's file
; for writing. $R0 is set to the first one found running, or to "".
!macro TAKE_IF_RUNNING program
  ${If} $R0 == ""
  ${AndIf} ${FileExists} "$INSTDIR\${program}"
    ClearErrors
    FileOpen $R1 "$INSTDIR\${program}" a
    ${If} ${Errors}
      StrCpy $R0 "$INSTDIR\${program}"
    ${Else}
      FileClose $R1
    ${EndIf}
  ${EndIf}
!macroend

; WaitForTool: returns when no program of the tool runs from $INSTDIR ($R2 = "") or when the
; user gives up ($R2 = "cancel"). The user is asked to close the tool and try again; a silent
; run asks no one: it waits up to ten seconds for the tool to end (it may be saving its last
; keys) and then gives up, so that it never hangs on a question nobody sees.
!macro WAIT_FOR_TOOL prefix what
  Function ${prefix}WaitForTool
    StrCpy $R2 ""
    StrCpy $R3 0
    ${Do}
      StrCpy $R0 ""
      !insertmacro TAKE_IF_RUNNING "keyword-crawler.exe"
      !insertmacro TAKE_IF_RUNNING "demo-engine.exe"
      ${If} $R0 == ""
        ${ExitDo}
      ${EndIf}
      ${If} ${Silent}
        ${If} $R3 >= 20
          StrCpy $R2 cancel
          ${ExitDo}
        ${EndIf}
        IntOp $R3 $R3 + 1
        Sleep 500
      ${ElseIfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
          "${NAME} 正在运行：$\r$\n$R0$\r$\n$\r$\n请先关闭它（关闭前它会保存好所有关键词），\
          然后点“重试”。$\r$\n$\r$\n点“取消”则${what}，电脑上的程序和文件保持原样。" \
          /SD IDCANCEL IDRETRY`
        StrCpy $R2 cancel
        ${ExitDo}
      ${EndIf}
    ${Loop}
  FunctionEnd
!macroend
!insertmacro WAIT_FOR_TOOL "" "退出安装"
!insertmacro WAIT_FOR_TOOL "un." "退出卸载"

; At the start, for the folder of an earlier install: the question comes first of all, and giving
; up ends the setup. A silent run is left to the section, which tells it in its exit code.
Function .onInit
  ${IfNot} ${Silent}
    Call WaitForTool
    ${If} $R2 == cancel
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

; Leaving the folder page (another folder may have been chosen): again before anything is
; installed.
Function FolderChosen
  Call WaitForTool
  ${If} $R2 == cancel
    Abort
  ${EndIf}
FunctionEnd

Section "Install"
  SetShellVarContext current
  ; Again, for a silent install and for a tool started meanwhile; nothing is replaced before.
  Call WaitForTool
  ${If} $R2 == cancel
    Abort "${NAME} 正在运行（$R0），没有安装。请关闭它后再安装。"
  ${EndIf}
  SetOutPath "$INSTDIR"
  File /r /x data "${STAGE}\*.*"
  ; The delivered settings file only where there is none: the user's names stay.
  SetOutPath "$INSTDIR\data"
  SetOverwrite off
  File "${STAGE}\data\vexlo.txt"
  SetOverwrite on
  SetOutPath "$INSTDIR"
  ; The English README an earlier version carried; the guide has taken its place.
  Delete "$INSTDIR\keyword-crawler-README.md"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "${MENU}"
  CreateShortcut "${MENU}\${NAME}.lnk" "$INSTDIR\keyword-crawler.exe"
  CreateShortcut "${MENU}\${NAME}（演示引擎）.lnk" "$INSTDIR\keyword-crawler.exe" \
    "--demo-engine" "$INSTDIR\keyword-crawler.exe" 0
  CreateShortcut "${MENU}\使用说明.lnk" "$INSTDIR\使用说明.txt"
  CreateShortcut "${MENU}\卸载 ${NAME}.lnk" "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\keyword-crawler.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  ${IfNot} ${Silent}
    Call un.WaitForTool
    ${If} $R2 == cancel
      Quit
    ${EndIf}
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\data\*.*"
    StrCpy $DataNote "你的关键词文件和配置不会被删除，它们保留在：$\r$\n$INSTDIR\data$\r$\n\
      $\r$\n重新安装后程序会接着使用它们；确实不再需要时，可以手动删除这个文件夹。"
  ${Else}
    StrCpy $DataNote ""
  ${EndIf}
FunctionEnd

Function un.UninstallConfirmed
  Call un.WaitForTool
  ${If} $R2 == cancel
    Abort
  ${EndIf}
FunctionEnd

; Removes what the install put there, file by file (the list is written by scripts/windows), and
; nothing of data\.
Section "Uninstall"
  SetShellVarContext current
  Call un.WaitForTool
  ${If} $R2 == cancel
    Abort "${NAME} 正在运行（$R0），没有卸载。请关闭它后再卸载。"
  ${EndIf}
  !include "${STAGE}\..\uninstall-files.nsh"
  Delete "$INSTDIR\keyword-crawler-README.md"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "${MENU}\${NAME}.lnk"
  Delete "${MENU}\${NAME}（演示引擎）.lnk"
  Delete "${MENU}\使用说明.lnk"
  Delete "${MENU}\卸载 ${NAME}.lnk"
  RMDir "${MENU}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${If} ${FileExists} "$INSTDIR\data\*.*"
    DetailPrint "关键词文件和配置保留在：$INSTDIR\data"
  ${EndIf}
SectionEnd
