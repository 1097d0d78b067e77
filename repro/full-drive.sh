#!/usr/bin/env bash
# Installing into a folder without room: does a silent installation say so by its exit code, and
# what does a failed upgrade leave of the installed copy? The folder is a small tmpfs mounted at
# C:\Small (a folder of drive C:, because under Wine 8 the installer ignores /D= naming any other
# drive letter of the prefix and installs into the default folder instead). Needs root.
# shellcheck source=repro/common.sh
source "$(dirname "$0")/common.sh"
point="$c/Small"
mkdir -p "$point"
cleanup() { umount "$point" 2>/dev/null || umount -l "$point" 2>/dev/null || true; rmdir "$point" 2>/dev/null || true; }
trap cleanup EXIT
for size in 200k 1m; do
  reset
  mount -t tmpfs -o "size=$size,mode=0755" orvanta-attack "$point" || { echo "SKIPPED: mount refused (needs root)"; exit 0; }
  if [ "$size" = 200k ]; then
    # orvanta.exe alone is larger than the folder's file system.
    status=0
    wine "$setup" /S '/D=C:\Small' || status=$?
    say "install into a $size file system: exit code $status; C:\\Small\\Orvanta holds (bytes name): $(ls -l "$point/Orvanta" 2>/dev/null | tail -n +2 | awk '{print $5, $9}' | tr '\n' ' ')"
    say "entry: InstallLocation=$(value InstallLocation) shortcut: $([ -e "$shortcut" ] && echo there || echo none)"
    [ "$status" != 0 ] && held "a failed silent installation ends with exit code $status" ||
      finding "a silent installation into a full file system ended with exit code 0 though its files do not fit"
    [ ! -e "$point/Orvanta" ] && held "the failed installation left nothing" ||
      finding "the failed installation (exit $status) left C:\\Small\\Orvanta with '$(listing "$point/Orvanta")' and no uninstaller or entry; installing there again is refused as a folder of someone else's files"
    status=0
    wine "$setup" /S '/D=C:\Small' || status=$?
    say "installing into C:\\Small again (still full): exit code $status"
  else
    wine "$setup" /S '/D=C:\Small'
    cp "$point/Orvanta/orvanta.exe" "$root/build/attack/orvanta-installed.exe"
    # The user fills the drive with a file of their own, then upgrades.
    dd if=/dev/zero of="$point/filler" bs=4k 2>/dev/null || true
    status=0
    wine "$setup" /S || status=$?
    say "upgrade on the full file system: exit code $status; C:\\Small\\Orvanta holds (bytes name): $(ls -l "$point/Orvanta" | tail -n +2 | awk '{print $5, $9}' | tr '\n' ' ')"
    cmp -s "$root/build/attack/orvanta-installed.exe" "$point/Orvanta/orvanta.exe" &&
      held "the installed orvanta.exe is intact after the failed upgrade" ||
      finding "the upgrade on a full drive (exit code $status) left a damaged orvanta.exe ($(stat -c %s "$point/Orvanta/orvanta.exe" 2>/dev/null || echo missing) bytes)"
    rm -f "$point/filler"
  fi
  [ ! -e "$point/Orvanta/uninstall.exe" ] || uninstall 'C:\Small\Orvanta\uninstall.exe' /S || true
  reset
  umount "$point"
done
