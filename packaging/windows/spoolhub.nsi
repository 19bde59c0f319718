; Per-user installer of Spoolhub for Windows, built on Debian with makensis:
;
;   makensis -DVERSION=1.0.0 -DBINDIR=<folder with the two exes> -DOUTFILE=<setup.exe> spoolhub.nsi
;
; It installs into a folder the user owns ($LOCALAPPDATA\Programs\Spoolhub),
; never Program Files: spoolhub.ini lives beside the exe and the program must
; be able to save it without administrator rights. Nothing here needs
; elevation, so no UAC prompt. The uninstaller removes what the installer put
; there and keeps spoolhub.ini (the user's mappings) and the service's log.
; Silent: setup.exe /S [/D=C:\folder], and Uninstall.exe /S.
; The Windows service belongs to the machine-wide MSI. This installer touches
; no service; it refuses (exit status 2) to replace or remove the files of a
; Spoolhub service registered from its folder (by spoolhub-service --install
; of an older version), which it could neither stop nor leave pointing at a
; missing or user-writable file.

; 64-bit like the programs, which need a 64-bit Windows anyway; this also
; lets Wine without its 32-bit half run it in tests.
Target amd64-unicode
!ifndef VERSION
  !error "VERSION not defined"
!endif
!ifndef BINDIR
  !error "BINDIR not defined"
!endif
!ifndef OUTFILE
  !define OUTFILE "spoolhub-${VERSION}-setup.exe"
!endif

!define NOME "Spoolhub"
!define TITULO "Spoolhub - Servidor de Impressão"
!define CHAVE_DESINSTALAR "Software\Microsoft\Windows\CurrentVersion\Uninstall\Spoolhub"

Name "${NOME}"
Caption "${TITULO} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Spoolhub"
; An earlier installation's folder wins over the default.
InstallDirRegKey HKCU "${CHAVE_DESINSTALAR}" "InstallLocation"
SetCompressor /SOLID lzma
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1046 "ProductName" "${NOME}"
VIAddVersionKey /LANG=1046 "FileDescription" "Instalador do ${TITULO}"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "LegalCopyright" "${NOME}"

; The uninstaller, written inside the installer, and the installer itself are
; signed as they are made (sign-file does nothing without a certificate).
!ifdef SIGN
  !uninstfinalize '"${SIGN}" "%1"' = 0
  !finalize '"${SIGN}" "%1"' = 0
!endif

!include "MUI2.nsh"
!include "StrFunc.nsh"
${StrStr}
${UnStrStr}

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\spoolhub.exe"
!define MUI_FINISHPAGE_TEXT "O ${NOME} foi instalado em $INSTDIR.$\r$\n$\r$\nEle fica na área de notificação da barra de tarefas: dê um duplo clique no ícone para abrir a janela."

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

; A running copy holds its exe open, and lives hidden in the tray: say how to
; end it rather than fail on a locked file. Its main window, hidden or not,
; has the window class below (by title, an Explorer window on the install
; folder "Spoolhub" would match too).
!define CLASSE_JANELA "SpoolhubPrincipal"
!macro RecusarSeEmExecucao
  FindWindow $0 "${CLASSE_JANELA}"
  StrCmp $0 0 +3
    MessageBox MB_OK|MB_ICONEXCLAMATION "O ${NOME} está em execução. Abra a janela pelo ícone da área de notificação, pressione Ctrl+F e responda Sim; depois tente de novo." /SD IDOK
    Abort
!macroend

; A service registered to run spoolhub-service.exe of $INSTDIR: refused with
; exit status 2. UN is "un." in the uninstaller.
!define CHAVE_SERVICO "SYSTEM\CurrentControlSet\Services\Spoolhub"
!macro RecusarSeServicoDaPasta UN ACAO
  SetRegView 64
  ReadRegStr $0 HKLM "${CHAVE_SERVICO}" "ImagePath"
  StrCmp $0 "" servico_livre
  ; Case-insensitive, as paths are.
  !if "${UN}" == "un."
    ${UnStrStr} $1 $0 "$INSTDIR\spoolhub-service.exe"
  !else
    ${StrStr} $1 $0 "$INSTDIR\spoolhub-service.exe"
  !endif
  StrCmp $1 "" servico_livre
    MessageBox MB_OK|MB_ICONSTOP "O serviço Spoolhub do Windows roda o spoolhub-service.exe desta pasta ($INSTDIR), que o usuário pode alterar; nada foi ${ACAO}. Como administrador, pare e remova o serviço (spoolhub-service --uninstall) e instale-o pelo pacote spoolhub-${VERSION}-x64.msi." /SD IDOK
    SetErrorLevel 2
    Quit
  servico_livre:
!macroend

Function .onInit
  !insertmacro RecusarSeEmExecucao
  !insertmacro RecusarSeServicoDaPasta "" "instalado"
FunctionEnd

; Again once the folder is chosen on its page.
Function VerificarServico
  !insertmacro RecusarSeServicoDaPasta "" "instalado"
FunctionEnd

Function un.onInit
  !insertmacro RecusarSeEmExecucao
  !insertmacro RecusarSeServicoDaPasta "un." "removido"
FunctionEnd

Section "Spoolhub"
  Call VerificarServico
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "/oname=spoolhub.exe" "${BINDIR}/spoolhub.exe"
  File "/oname=spoolhub-service.exe" "${BINDIR}/spoolhub-service.exe"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${NOME}.lnk" "$INSTDIR\spoolhub.exe" "" "$INSTDIR\spoolhub.exe" 0 \
    SW_SHOWNORMAL "" "${TITULO}"

  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "DisplayName" "${TITULO}"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "Publisher" "${NOME}"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "DisplayIcon" "$INSTDIR\spoolhub.exe,0"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${CHAVE_DESINSTALAR}" "NoModify" 1
  WriteRegDWORD HKCU "${CHAVE_DESINSTALAR}" "NoRepair" 1
  SectionGetSize 0 $0
  WriteRegDWORD HKCU "${CHAVE_DESINSTALAR}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\spoolhub.exe"
  Delete "$INSTDIR\spoolhub-service.exe"
  Delete "$INSTDIR\Uninstall.exe"
  ; Fails, as meant, while spoolhub.ini or the service's log is left in it.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${NOME}.lnk"
  ; The program's "Iniciar com Windows" shortcut would point to a removed exe.
  Delete "$SMSTARTUP\${NOME}.lnk"
  DeleteRegKey HKCU "${CHAVE_DESINSTALAR}"
SectionEnd
