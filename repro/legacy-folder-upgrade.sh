#!/usr/bin/env bash
# A copy that the 1.0.0 installer put into a folder not named Orvanta (it installed into a typed
# folder as it is, e.g. C:\Legacy) can never be upgraded: the current installer always appends
# \Orvanta to the folder, so it never equals the recorded InstallLocation, and the one-per-machine
# rule refuses every folder. Silently: exit code 2. The message tells the user to install into
# C:\Legacy, which the installer turns into C:\Legacy\Orvanta again.
# shellcheck source=repro/common.sh
source "$(dirname "$0")/common.sh"
reset
old="$root/build/attack/release-1.0.0"
rm -rf "$old" "$c/Legacy"
mkdir -p "$old"
unzip -q "$zip" -d "$old"
makensis -V2 -NOCD -DSOURCE_DIR="$old" -DOUTPUT_FILE="$old/orvanta-1.0.0-setup.exe" "$root/tests/dist/orvanta-1.0.0.nsi"
wine "$old/orvanta-1.0.0-setup.exe" /S '/D=C:\Legacy'
say "1.0.0 installed: InstallLocation=$(value InstallLocation); C:\\Legacy holds: $(listing "$c/Legacy")"
bad=0
for d in '' '/D=C:\Legacy' "/D=C:\\Legacy\\"; do
  status=0
  wine "$setup" /S ${d:+"$d"} || status=$?
  say "current installer /S $d -> exit code $status; C:\\Legacy: $(listing "$c/Legacy"); DisplayVersion=$(value DisplayVersion)"
  [ "$status" = 0 ] || bad=1
done
if [ "$bad" = 1 ]; then
  finding "the 1.0.0 copy in C:\\Legacy cannot be upgraded by any /D (exit code 2 each time)"
else
  held "the 1.0.0 copy in C:\\Legacy was upgraded"
fi
uninstall 'C:\Legacy\uninstall.exe' /S || true
reset
