#!/usr/bin/env bash
# One folder, spelled in ways Windows accepts: each is installed silently as the first and only
# installation, then we look at (1) where the files went and what InstallLocation records,
# (2) whether a second installation into C:\Program Files slips through, (3) whether an upgrade
# spelled the plain way (C:\Tools\Orvanta) is accepted, (4) whether the installation's own
# uninstaller (run as C:\Tools\Orvanta\uninstall.exe) removes the shortcut and the entry.
# shellcheck source=repro/common.sh
source "$(dirname "$0")/common.sh"
clean() { reset; rm -rf "$c"/[Tt][Oo][Oo][Ll][Ss] "$c/Other"; }
try() { # /D value, the folder it means on Windows, that folder under drive_c on Linux
  local d="$1" plain="$2" linux="$c/$3" status loc
  clean
  status=0
  (cd "$c" && wine "$setup" /S "/D=$d") || status=$?
  loc="$(value InstallLocation)"
  say "--- /D=$d: exit code $status, InstallLocation='$loc'"
  say "    C:\\Tools: $(tree "$c/Tools") TOOLS: $(tree "$c/TOOLS") Program Files\\Orvanta: $(listing "$programs")"
  if [ "$status" != 0 ] || [ -z "$loc" ]; then return 0; fi
  [ -e "$linux/uninstall.exe" ] ||
    finding "/D=$d: exit code 0, but nothing in $plain; installed into '$loc' instead"
  status=0
  wine "$setup" /S '/D=C:\Other' || status=$?
  if [ "$status" = 0 ]; then
    finding "/D=$d, then a second installation /D=C:\\Other accepted; C:\\Other: $(tree "$c/Other"); InstallLocation now '$(value InstallLocation)'"
  else
    held "/D=$d, then a second installation into C:\\Other refused (exit $status)"
  fi
  status=0
  wine "$setup" /S "/D=$plain" || status=$?
  [ "$status" = 0 ] && held "the upgrade spelled /D=$plain accepted" ||
    finding "/D=$d installed, then the upgrade spelled /D=$plain refused (exit $status)"
  if [ -e "$linux/uninstall.exe" ]; then
    uninstall "$plain\\uninstall.exe" /S || true
    local left=""
    [ -e "$linux" ] && left="$left folder($(listing "$linux"))"
    [ -e "$shortcut" ] && left="$left shortcut"
    registry >/dev/null && left="$left entry(InstallLocation=$(value InstallLocation))"
    [ -z "$left" ] && held "its uninstaller removed everything" ||
      finding "/D=$d: after its own uninstaller ran, left:$left"
  else
    say "    (no $linux/uninstall.exe)"
  fi
  [ ! -e "$programs/uninstall.exe" ] || uninstall 'C:\Program Files\Orvanta\uninstall.exe' /S || true
}
cases() {
  cat <<'CASES'
C:\Tools|C:\Tools\Orvanta|Tools/Orvanta
C:\Tools\\|C:\Tools\Orvanta|Tools/Orvanta
C:\\Tools|C:\Tools\Orvanta|Tools/Orvanta
c:\tools\ORVANTA|C:\Tools\Orvanta|tools/ORVANTA
C:\Tools\Orvanta.|C:\Tools\Orvanta\Orvanta|Tools/Orvanta/Orvanta
C:\Tools\.\Orvanta|C:\Tools\Orvanta|Tools/Orvanta
C:\Windows\..\Tools|C:\Tools\Orvanta|Tools/Orvanta
C:/Tools|C:\Tools\Orvanta|Tools/Orvanta
Tools|C:\Tools\Orvanta|Tools/Orvanta
\Tools|C:\Tools\Orvanta|Tools/Orvanta
\\?\C:\Tools|C:\Tools\Orvanta|Tools/Orvanta
CASES
}
while IFS='|' read -r d plain linux; do
  [ $# -eq 0 ] || [[ " $* " == *" $d "* ]] || continue
  try "$d" "$plain" "$linux" </dev/null
done < <(cases)
clean
