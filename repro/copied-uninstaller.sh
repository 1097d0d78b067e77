#!/usr/bin/env bash
# The uninstaller deletes orvanta.exe, LICENSE.txt, README.txt and uninstall.exe by name in the
# folder it runs from (or the one given as _?=), whatever folder that is and whatever the entry
# records: the entry only decides about the shortcut and the entry. A copy of uninstall.exe kept
# elsewhere (a backup of the installation folder, the uninstaller copied next to other files) or
# a _?= given by hand deletes a user's README.txt / LICENSE.txt there, silently, exit code 0.
# shellcheck source=repro/common.sh
source "$(dirname "$0")/common.sh"
reset
wine "$setup" /S
work="$c/users/Public/Documents/MyProject"
rm -rf "$work"
mkdir -p "$work"
echo "my project's readme" >"$work/README.txt"
echo "my project's licence" >"$work/LICENSE.txt"
echo "my project's notes" >"$work/notes.txt"
cp "$programs/uninstall.exe" "$work/uninstall.exe"
status=0
uninstall 'C:\users\Public\Documents\MyProject\uninstall.exe' /S || status=$?
say "copied uninstaller run in MyProject: exit code $status; MyProject now holds: $(listing "$work")"
[ -e "$work/README.txt" ] && held "the copied uninstaller left the user's README.txt" ||
  finding "a copy of uninstall.exe run in a user's folder deleted that folder's README.txt and LICENSE.txt (exit $status)"
say "entry still there: $(value InstallLocation); shortcut: $([ -e "$shortcut" ] && echo yes || echo no)"

echo "my project's readme" >"$work/README.txt"
echo "my project's licence" >"$work/LICENSE.txt"
status=0
uninstall 'C:\Program Files\Orvanta\uninstall.exe' /S '_?=C:\users\Public\Documents\MyProject' || status=$?
say "the installed uninstaller with _?=MyProject: exit code $status; MyProject now holds: $(listing "$work"); Program Files\\Orvanta: $(listing "$programs")"
[ -e "$work/README.txt" ] && held "_?= left the user's README.txt" ||
  finding "uninstall.exe _?=<a user's folder> deleted its README.txt and LICENSE.txt (exit $status)"
uninstall 'C:\Program Files\Orvanta\uninstall.exe' /S || true
rm -rf "$work"
reset
