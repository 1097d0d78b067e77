#!/usr/bin/env bash
# A file of the user's inside the installation folder (notes kept next to the program, or a
# folder of its own) blocks every upgrade: the folder is the installed copy, but CheckFolder
# calls anything beyond the four names "foreign"; the one-per-machine rule refuses every other
# folder. The only way to upgrade is to move the user's file away (or uninstall first). Silently:
# exit code 2, and the message (GUI) tells the user to choose another folder, which is refused.
# Also: an empty folder the user made beforehand is removed by the uninstaller.
# shellcheck source=repro/common.sh
source "$(dirname "$0")/common.sh"
reset
wine "$setup" /S
echo "the user's notes" >"$programs/notes.txt"
status=0
wine "$setup" /S || status=$?
say "upgrade with notes.txt in Program Files\\Orvanta: exit code $status; folder: $(listing "$programs")"
[ "$status" = 0 ] && held "upgrade accepted with a user's file in the installation" ||
  finding "a user's notes.txt inside the installed folder makes every upgrade fail (exit $status)"
status=0
wine "$setup" /S '/D=C:\Other' || status=$?
say "the same into C:\\Other: exit code $status"
rm -f "$programs/notes.txt"
mkdir "$programs/backup"
status=0
wine "$setup" /S || status=$?
[ "$status" = 0 ] && held "upgrade accepted with a user's subfolder" ||
  finding "a user's empty subfolder 'backup' inside the installed folder makes every upgrade fail (exit $status)"
echo "the user's notes" >"$programs/notes.txt"
uninstall 'C:\Program Files\Orvanta\uninstall.exe' /S || true
[ "$(cat "$programs/notes.txt" 2>/dev/null)" = "the user's notes" ] && held "uninstall kept the user's notes.txt: $(listing "$programs")" ||
  finding "uninstall removed the user's notes.txt"
reset

# An empty folder the user made (to install into it by name): accepted, and removed at uninstall.
mkdir -p "$c/users/Public/Documents/Orvanta"
wine "$setup" /S '/D=C:\users\Public\Documents\Orvanta'
say "installed into the user's empty folder: $(listing "$c/users/Public/Documents/Orvanta")"
uninstall 'C:\users\Public\Documents\Orvanta\uninstall.exe' /S || true
[ -d "$c/users/Public/Documents/Orvanta" ] && held "the user's own (empty) folder stays" ||
  finding "the uninstaller removed C:\\users\\Public\\Documents\\Orvanta, a folder the user made before installing (it was empty)"
reset
