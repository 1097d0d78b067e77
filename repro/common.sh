#!/usr/bin/env bash
# Shared by the repro scripts: a Wine prefix of their own (build/attack/wineprefix), the built
# installer (dist/), and helpers to reset the prefix to "Orvanta never installed" and to look at
# what is there. Needs DISPLAY (repro/run starts an Xvfb on :100).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
version="$(cat "$root/build/dist-windows/packaging/version")"
setup="$root/dist/orvanta-$version-win64-setup.exe"
# Used by the scripts that source this one.
# shellcheck disable=SC2034
zip="$root/dist/orvanta-$version-win64.zip"
prefix="${ATTACK_PREFIX:-$root/build/attack/wineprefix}"
c="$prefix/drive_c"
programs="$c/Program Files/Orvanta"
startmenu="$c/ProgramData/Microsoft/Windows/Start Menu/Programs"
shortcut="$startmenu/Orvanta.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvanta'
[ -f "$setup" ] || { echo "no $setup: JOBS=2 scripts/make-dist windows" >&2; exit 2; }
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY" >&2; exit 2; }

wine() { "$root/scripts/wine-run" --prefix "$prefix" "$@"; }
registry() { wine reg query "$key" 2>/dev/null | tr -d '\r'; }
value() { { registry || true; } | sed -n "s/^ *$1 *REG_[A-Z]* *//p"; }
listing() { (cd "$1" 2>/dev/null && ls -A | sort | tr '\n' ' ') || true; }
# Every file under a Linux folder, found case-blind as Windows names it (Wine keeps the case typed).
tree() { (cd "$1" 2>/dev/null && find . -mindepth 1 | sort | tr '\n' ' ') || true; }
say() { printf '%s\n' "$*"; }
finding() { printf 'FINDING: %s\n' "$*"; }
held() { printf 'HELD: %s\n' "$*"; }

# Orvanta never installed: no entry, no shortcut, no Program Files\Orvanta, nothing pending.
reset() {
  wine reg delete "$key" /f >/dev/null 2>&1 || true
  wine reg delete 'HKLM\System\CurrentControlSet\Control\Session Manager' \
    /v PendingFileRenameOperations /f >/dev/null 2>&1 || true
  rm -rf "$programs" "$shortcut"
}

# A silent uninstaller returns at once and works from a copy in %TEMP%: wait for that copy.
wait_uninstallers() {
  local pid busy
  for _ in $(seq 1 240); do
    busy=""
    for pid in $(pgrep -f '\\Un\.exe' || true); do
      grep -qsxz "WINEPREFIX=$prefix" "/proc/$pid/environ" && busy=1
    done
    [ -n "$busy" ] || return 0
    sleep 0.5
  done
  echo "an uninstaller did not end" >&2
  return 1
}
uninstall() { # WINDOWS_PATH_OF_UNINSTALL_EXE [ARGS...]
  local status=0
  wine "$@" || status=$?
  wait_uninstallers
  return "$status"
}
# The target stored in a shortcut file (UTF-16 / ANSI strings in it that name an .exe).
lnk_target() { strings -a "$1" | grep -i '\.exe' | head -1; strings -a -el "$1" | grep -i '\.exe' | head -1; }
