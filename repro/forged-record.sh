#!/usr/bin/env bash
# (a) The entry's InstallLocation edited to C:\Windows (a stale or forged record): what do the
#     installer and the installed uninstaller do?
# (b) A user's own Orvanta.lnk that opens Orvanta's orvanta.exe with arguments and a hotkey of the
#     user's (made after deleting the installer's shortcut): is it overwritten / deleted?
# shellcheck source=repro/common.sh
source "$(dirname "$0")/common.sh"
reset
rm -rf "$c/windows/Orvanta"
wine "$setup" /S
windows_before="$(ls -A "$c/windows" | sort | md5sum)"
wine reg add "$key" /v InstallLocation /d 'C:\Windows' /f >/dev/null
uninstall 'C:\Program Files\Orvanta\uninstall.exe' /S || true
say "(a) uninstaller with InstallLocation=C:\\Windows: Program Files\\Orvanta: '$(listing "$programs")'; entry: $(value InstallLocation); shortcut: $([ -e "$shortcut" ] && echo there || echo gone)"
[ "$(ls -A "$c/windows" | sort | md5sum)" = "$windows_before" ] && held "(a) nothing in C:\\Windows was touched by the uninstaller" ||
  finding "(a) the uninstaller changed C:\\Windows"
[ -e "$shortcut" ] && say "    the shortcut (dangling, to Program Files) and the entry stay: the uninstaller thinks they are another copy's"
status=0
wine "$setup" /S || status=$?
say "(a) installer /S with the forged entry: exit $status; C:\\Windows\\Orvanta: '$(listing "$c/windows/Orvanta")'; entry: $(value InstallLocation)"
[ -e "$c/windows/Orvanta/orvanta.exe" ] && finding "(a) with InstallLocation=C:\\Windows a plain /S installs into C:\\Windows\\Orvanta (exit $status)"
[ ! -e "$c/windows/Orvanta/uninstall.exe" ] || uninstall 'C:\Windows\Orvanta\uninstall.exe' /S || true
rm -rf "$c/windows/Orvanta"
reset

# (b)
wine "$setup" /S
cat >"$root/build/attack/users-own.nsi" <<'NSI'
Target amd64-unicode
Unicode true
OutFile "${OUTPUT_FILE}"
RequestExecutionLevel admin
Section
  SetShellVarContext all
  Delete "$SMPROGRAMS\Orvanta.lnk"
  CreateShortcut "$SMPROGRAMS\Orvanta.lnk" "$PROGRAMFILES64\Orvanta\orvanta.exe" "--my-own-argument" "$WINDIR\notepad.exe" 0 SW_SHOWMAXIMIZED "CONTROL|ALT|O" "the user's own shortcut"
SectionEnd
NSI
makensis -V2 -NOCD -DOUTPUT_FILE="$root/build/attack/users-own.exe" "$root/build/attack/users-own.nsi"
wine "$root/build/attack/users-own.exe" /S
cp "$shortcut" "$root/build/attack/users-own.lnk"
wine "$setup" /S
cmp -s "$shortcut" "$root/build/attack/users-own.lnk" && held "(b) the upgrade kept the user's customised Orvanta.lnk" ||
  finding "(b) the upgrade replaced the user's Orvanta.lnk (own arguments, icon, hotkey, comment) with its plain one"
wine "$root/build/attack/users-own.exe" /S
uninstall 'C:\Program Files\Orvanta\uninstall.exe' /S || true
[ -e "$shortcut" ] && held "(b) the uninstaller kept the user's Orvanta.lnk" ||
  finding "(b) the uninstaller deleted the user's customised Orvanta.lnk (it opens orvanta.exe, so it counts as Orvanta's)"
reset
