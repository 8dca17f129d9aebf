# Sourced by the package tests that run Windows programs, with their work
# folder: the folder emptied first (never /, $HOME, /tmp or /work), a Wine
# prefix of its own made in it, and the watchdog rules of
# tests/win32/wine_display.sh (every Wine step time-limited, Wine and Xvfb
# ended on exit). Sets work, here (tests/packages), root (the checkout) and
# tmp (a folder removed on exit), and leaves DISPLAY unset: a step that opens
# windows starts its own display.
work=$(realpath -m "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
case "$work" in /|"$HOME"|/tmp|/work) echo "FAIL: $work cannot be the work folder (it is emptied)"; exit 1;; esac
rm -rf "$work"
source "$root/tests/win32/wine_display.sh" "$work"
tmp=$wine_tmp
unset DISPLAY
