#!/usr/bin/env bash
# Installing onto a drive without room: does a silent installation say so by its exit code, and
# what does a failed upgrade leave of the installed copy? Runs itself under
# scripts/with-small-drive (a tmpfs as a drive letter of the prefix; needs root).
source "$(dirname "$0")/common.sh"
if [ -z "${ORVANTA_SMALL_DRIVE:-}" ]; then
  for size in 200k 1m; do
    "$root/scripts/with-small-drive" --size "$size" --wineprefix "$prefix" --timeout 600 "$0" "$size"
  done
  exit 0
fi
[ -z "${ORVANTA_SMALL_DRIVE_REFUSED:-}" ] || { echo "SKIPPED: $ORVANTA_SMALL_DRIVE_REFUSED"; exit 0; }
size="$1" drive="$ORVANTA_SMALL_DRIVE" point="$ORVANTA_SMALL_DRIVE_POINT"
reset
if [ "$size" = 200k ]; then
  # orvanta.exe alone is larger than the drive.
  status=0
  wine "$setup" /S "/D=$drive" || status=$?
  say "install onto a $size drive: exit code $status; ${drive}Orvanta holds: $(ls -la "$point/Orvanta" 2>/dev/null | tail -n +4 | awk '{print $5, $9}' | tr '\n' ' ')"
  say "entry: InstallLocation=$(value InstallLocation)"
  [ "$status" != 0 ] && held "a failed silent installation ends with exit code $status" ||
    finding "a silent installation onto a full drive ended with exit code 0 though its files do not fit"
  [ ! -e "$point/Orvanta/uninstall.exe" ] || uninstall "${drive}Orvanta\\uninstall.exe" /S || true
else
  wine "$setup" /S "/D=$drive"
  cp "$point/Orvanta/orvanta.exe" "$root/build/attack/orvanta-installed.exe"
  # The user fills the drive with a file of their own, then upgrades.
  dd if=/dev/zero of="$point/filler" bs=4k 2>/dev/null || true
  status=0
  wine "$setup" /S || status=$?
  say "upgrade on the full drive: exit code $status; ${drive}Orvanta holds: $(ls -la "$point/Orvanta" | tail -n +4 | awk '{print $5, $9}' | tr '\n' ' ')"
  cmp -s "$root/build/attack/orvanta-installed.exe" "$point/Orvanta/orvanta.exe" &&
    held "the installed orvanta.exe is intact" ||
    finding "the upgrade on a full drive (exit code $status) left a damaged orvanta.exe ($(stat -c %s "$point/Orvanta/orvanta.exe" 2>/dev/null || echo missing) bytes)"
  rm -f "$point/filler"
  uninstall "${drive}Orvanta\\uninstall.exe" /S || true
fi
reset
