; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer of kv KALIRO Plate, made by scripts/windows-installer.sh:
;   makensis -DVERSION=1.1.0 -DSTAGE=<folder> -DFILES=<files.nsh> -DSIZE_KB=<n>
;            -DOUTFILE=<setup.exe> installer.nsi
; STAGE is the release archive's folder: the bundle, the factory presets
; under VST3 Presets, README.md and LICENSE. FILES lists every file of the
; bundle and the presets in the macros that install and remove them one by
; one (InstallBundle, RemoveBundle, InstallPresets, RemovePresets).
;
; It installs the bundle where Windows hosts look (Common Files\VST3), the
; factory presets into the user's Documents\VST3 Presets\ORVELA Soft\
; kv KALIRO Plate, and in Program Files\ORVELA Soft\kv KALIRO Plate the
; uninstaller, the licence and the README; the uninstaller is registered in
; Programs and Features. The uninstaller removes those files and then only
; the folders that are empty and that an install created: the user's own
; presets stay, and so do folders that were there before. /S installs and
; uninstalls silently.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!define PRODUCT "kv KALIRO Plate"
!define VENDOR "ORVELA Soft"
!define BUNDLE "KV_KALIROPlate.vst3"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KV_KALIROPlate"
!define UNINSTALLER "Uninstall kv KALIRO Plate.exe"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${VENDOR}\${PRODUCT}"
BrandingText "${VENDOR}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${VENDOR}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${VENDOR}, GPL-3.0-or-later"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "${FILES}"

!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${VERSION}, a stereo plate reverb, for your VST 3 hosts: the plug-in in $COMMONFILES64\VST3, where they look for plug-ins, and its factory presets in your Documents, under VST3 Presets.$\r$\n$\r$\nClose your hosts before you go on."
!insertmacro MUI_PAGE_WELCOME
; Free software: the licence is shown, not to be accepted.
!define MUI_LICENSEPAGE_TEXT_BOTTOM "${PRODUCT} is free software under this licence: use it as you like; the licence says how you may share and change it."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var PresetFolder

; Notes in the registry that the install made FOLDER (it did not exist), so
; that the uninstaller may remove it again once it is empty. An earlier
; install's note stays.
!macro NoteFolderIfNew FOLDER NAME
  ${IfNot} ${FileExists} "${FOLDER}\*.*"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "Created${NAME}" 1
  ${EndIf}
!macroend

!macro RemoveFolderIfCreated FOLDER NAME
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "Created${NAME}"
  ${If} $0 == 1
    RMDir "${FOLDER}"
  ${EndIf}
!macroend

Section "Install"
  SetRegView 64
  SetShellVarContext current
  StrCpy $PresetFolder "$DOCUMENTS\VST3 Presets\${VENDOR}\${PRODUCT}"
  !insertmacro NoteFolderIfNew "$COMMONFILES64\VST3" "Vst3Folder"
  !insertmacro NoteFolderIfNew "$DOCUMENTS\VST3 Presets" "PresetsFolder"
  !insertmacro NoteFolderIfNew "$DOCUMENTS\VST3 Presets\${VENDOR}" "VendorPresetsFolder"
  !insertmacro NoteFolderIfNew "$PROGRAMFILES64\${VENDOR}" "VendorFolder"

  !insertmacro InstallBundle "$COMMONFILES64\VST3\${BUNDLE}"
  !insertmacro InstallPresets "$PresetFolder"
  SetOutPath "$INSTDIR"
  File "/oname=LICENSE.txt" "${STAGE}/LICENSE"
  File "${STAGE}/README.md"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${VENDOR}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "https://www.orvelasoft.com"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\${UNINSTALLER}$\""
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\${UNINSTALLER}$\""
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\${UNINSTALLER}$\" /S"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "PresetFolder" "$PresetFolder"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetRegView 64
  SetShellVarContext current
  ; The presets went to the Documents of the user who installed.
  ReadRegStr $PresetFolder HKLM "${UNINSTALL_KEY}" "PresetFolder"
  ${If} $PresetFolder == ""
    StrCpy $PresetFolder "$DOCUMENTS\VST3 Presets\${VENDOR}\${PRODUCT}"
  ${EndIf}

  !insertmacro RemoveBundle "$COMMONFILES64\VST3\${BUNDLE}"
  !insertmacro RemovePresets "$PresetFolder"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"

  ; The folders above ours, only if an install made them and they are empty.
  !insertmacro RemoveFolderIfCreated "$PresetFolder\.." "VendorPresetsFolder"
  !insertmacro RemoveFolderIfCreated "$PresetFolder\..\.." "PresetsFolder"
  !insertmacro RemoveFolderIfCreated "$COMMONFILES64\VST3" "Vst3Folder"
  !insertmacro RemoveFolderIfCreated "$INSTDIR\.." "VendorFolder"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
