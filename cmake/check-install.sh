#!/usr/bin/env bash
# Installs a build as a person and as a packager would, and checks what landed: the files, the
# installed Pelmox's version, the desktop entry (desktop-file-validate), the helper's systemd
# unit (systemd-analyze verify, where there is one), that the installed Pelmox passes the
# launch-at-login check that only an installed copy passes, and that uninstalling removes it all.
#   cmake/check-install.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: check-install.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pelmox_pid=
cleanup() {
  [[ -n "$pelmox_pid" ]] && kill "$pelmox_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# A person: `make install` into ~/.local of a home of its own. Nothing is written outside the
# temporary folder but the install manifest, which cmake keeps in the build folder. The programs
# are not stripped: stripping a sanitizer build takes most of the time and saves little room.
home="$work/home"
prefix="$home/.local"
mkdir -p "$home"
HOME="$home" cmake --install "$build" --prefix "$prefix" >"$work/install.log"
cp "$build/install_manifest.txt" "$work/manifest.txt"
for file in bin/Pelmox bin/PelmoxHelper bin/pelmox-mcp bin/pelmox-log \
            share/applications/com.pelmox.app.desktop \
            share/icons/hicolor/scalable/apps/com.pelmox.app.svg \
            share/icons/hicolor/48x48/apps/com.pelmox.app.png \
            share/icons/hicolor/256x256/apps/com.pelmox.app.png \
            share/doc/pelmox/README.md share/doc/pelmox/helper-protocol.md share/doc/pelmox/helper.json.example; do
  [[ -e "$prefix/$file" ]] || fail "$file was not installed"
done
[[ ! -e "$prefix/lib/systemd/system/pelmox-helper.service" ]] || fail "a home install got the system unit"

version=$("$prefix/bin/Pelmox" --version)
[[ "$version" == "Pelmox "* ]] || fail "installed Pelmox --version said: $version"
echo "installed: $version"

desktop="$prefix/share/applications/com.pelmox.app.desktop"
grep -qx "Exec=$prefix/bin/Pelmox" "$desktop" || fail "the desktop entry does not start the installed Pelmox"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate refused $desktop"
  echo "desktop-file-validate: $desktop is valid"
else
  fail "desktop-file-validate is missing (package desktop-file-utils)"
fi

# The installed copy registers itself to start at login, which a build tree's never does.
env -i HOME="$home" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=offscreen \
  ASAN_OPTIONS="${ASAN_OPTIONS:-}" "$prefix/bin/Pelmox" >"$work/pelmox.out" 2>&1 &
pelmox_pid=$!
autostart="$home/.config/autostart/com.pelmox.app.desktop"
for _ in $(seq 1 300); do
  [[ -e "$autostart" ]] && break
  kill -0 "$pelmox_pid" 2>/dev/null || break
  sleep 0.1
done
[[ -e "$autostart" ]] || { cat "$work/pelmox.out" >&2; fail "the installed Pelmox wrote no autostart entry"; }
kill -TERM "$pelmox_pid"
wait "$pelmox_pid" || fail "the installed Pelmox did not end cleanly on SIGTERM"
pelmox_pid=
desktop-file-validate "$autostart" || fail "the autostart entry is not valid"
grep -q "^Exec=.*$prefix/bin/Pelmox" "$autostart" || fail "the autostart entry does not start the installed Pelmox"
echo "launch at login: $autostart names the installed Pelmox"

cmake -DMANIFEST="$work/manifest.txt" -P "$here/uninstall.cmake" >/dev/null
while read -r file; do
  [[ ! -e "$file" ]] || fail "uninstall left $file"
done <"$work/manifest.txt"
[[ ! -e "$prefix/share/doc/pelmox" ]] || fail "uninstall left the doc folder"
echo "uninstall: the $(wc -l <"$work/manifest.txt") installed files removed"

# A packager: DESTDIR staging of the system prefix, which gets the helper's unit.
stage="$work/stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr/local >"$work/stage.log"
unit="$stage/usr/local/lib/systemd/system/pelmox-helper.service"
[[ -e "$unit" ]] || fail "a system install got no helper unit"
grep -qx "ExecStart=/usr/local/bin/PelmoxHelper --config /etc/pelmox/helper.json" "$unit" ||
  fail "the unit does not start the installed helper"
if command -v systemd-analyze >/dev/null && [[ -e /lib/systemd/system/sysinit.target ]]; then
  # Verified against this machine's units, its program read from the staging folder.
  mkdir -p "$work/verify"
  sed "s|^ExecStart=/usr/local/bin/|ExecStart=$stage/usr/local/bin/|" "$unit" >"$work/verify/pelmox-helper.service"
  systemd-analyze verify "$work/verify/pelmox-helper.service" 2>"$work/verify.log" ||
    { cat "$work/verify.log" >&2; fail "systemd-analyze verify refused the unit"; }
  echo "systemd-analyze verify: the helper's unit is valid"
else
  echo "systemd-analyze is not available: the unit was not verified"
fi
echo "install check passed"
