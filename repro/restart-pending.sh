#!/usr/bin/env bash
# Uninstalled while Orvanta runs (silently: "remove at the next restart"): the entry goes at
# once, the files are marked for the restart. Before the restart the user installs again:
# (1) into the same folder: refused as a folder "holding files Orvanta did not put there";
# (2) after deleting those leftovers by hand (as that message suggests they are not Orvanta's):
#     accepted, and the restart then deletes the new installation's files, leaving its entry and
#     shortcut pointing at nothing.
# shellcheck source=repro/common.sh
source "$(dirname "$0")/common.sh"
reset
wine "$setup" /S
"$root/scripts/wine-run" --prefix "$prefix" 'C:\Program Files\Orvanta\orvanta.exe' >/dev/null 2>&1 &
program=$!
for _ in $(seq 1 120); do grep -qs orvanta.exe "/proc/$program/maps" && break; sleep 0.5; done
uninstall 'C:\Program Files\Orvanta\uninstall.exe' /S || true
say "uninstalled while running: entry $(registry >/dev/null && echo kept || echo removed); folder: $(listing "$programs")"
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
status=0
wine "$setup" /S || status=$?
say "reinstall before the restart: exit code $status"
[ "$status" = 0 ] || finding "reinstalling before the restart is refused (exit $status): the leftovers are called files Orvanta did not put there"
# The user removes the leftovers and installs again.
rm -rf "$programs"
status=0
wine "$setup" /S || status=$?
say "reinstall after removing the leftovers: exit code $status; folder: $(listing "$programs"); entry: $(value InstallLocation)"
wine wineboot -r >/dev/null 2>&1 || true
left="$(listing "$programs")"
say "after the restart: Program Files\\Orvanta: ${left:-gone}; entry: $(value InstallLocation); shortcut: $([ -e "$shortcut" ] && echo there || echo gone)"
[ "$left" = "LICENSE.txt README.txt orvanta.exe uninstall.exe " ] && held "the new installation survived the restart" ||
  finding "the restart pending from the earlier uninstallation deleted the new installation's files ('${left:-gone}'), its entry and shortcut stay"
reset
