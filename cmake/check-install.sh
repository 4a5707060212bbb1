#!/usr/bin/env bash
# Installs a build as a person and as a packager would, and checks what landed: the files, that
# every installed program answers --help and --version, the desktop entry
# (desktop-file-validate), the helper's systemd unit (systemd-analyze verify, where there is
# one), that the installed Pelmox passes the launch-at-login check that only an installed copy
# passes, and that `make uninstall` of each install, staged or not, removes exactly what that
# install put there: a staged install into the person's prefix and its uninstall leave the
# person's install as it was, and files of others beside ours stay.
#   cmake/check-install.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: check-install.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
work=$(mktemp -d)
pelmox_pid=
# cmake --install writes BUILD_DIR/install_manifest.txt whatever the prefix; the build's own is
# put back at the end, so this check leaves the build folder as it found it.
build_manifest="$build/install_manifest.txt"
[[ -e "$build_manifest" ]] && cp -p "$build_manifest" "$work/build-manifest.txt"
cleanup() {
  [[ -n "$pelmox_pid" ]] && kill "$pelmox_pid" 2>/dev/null
  if [[ -e "$work/build-manifest.txt" ]]; then cp -p "$work/build-manifest.txt" "$build_manifest"; else rm -f "$build_manifest"; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# Every file and link below a folder, with the checksum of what it holds.
snapshot() { (cd "$1" && find . \( -type f -o -type l \) -print0 | sort -z | xargs -0 -r sha256sum); }
files_below() { [[ ! -d "$1" ]] || find "$1" \( -type f -o -type l \) -print; }
# make uninstall of the place PREFIX $1 below DESTDIR $2 (none: the real place).
uninstall() {
  make --no-print-directory -C "$root" uninstall RELEASE_DIR="$build" PREFIX="$1" DESTDIR="${2:-}" \
    >"$work/uninstall.log" 2>&1 || { cat "$work/uninstall.log" >&2; fail "make uninstall PREFIX=$1 DESTDIR=${2:-} failed"; }
}

# A person: `make install` into ~/.local of a home of its own, where another program's files
# already lie. Pelmox's own data and logs go elsewhere, so the prefix holds only installed files.
home="$work/home"
prefix="$home/.local"
mkdir -p "$prefix/bin" "$prefix/share/applications" "$prefix/share/doc/other"
echo "another program" >"$prefix/bin/other-tool"
echo "[Desktop Entry]" >"$prefix/share/applications/other.desktop"
echo "another program's notes" >"$prefix/share/doc/other/README"
others=$(snapshot "$prefix")

# The programs are not stripped: stripping a sanitizer build takes most of the time and saves little room.
HOME="$home" cmake --install "$build" --prefix "$prefix" >"$work/install.log"
for file in bin/Pelmox bin/PelmoxHelper bin/pelmox-mcp bin/pelmox-log bin/pelmox-probe \
            share/applications/com.pelmox.app.desktop \
            share/icons/hicolor/scalable/apps/com.pelmox.app.svg \
            share/icons/hicolor/48x48/apps/com.pelmox.app.png \
            share/icons/hicolor/256x256/apps/com.pelmox.app.png \
            share/doc/pelmox/README.md share/doc/pelmox/helper-protocol.md share/doc/pelmox/helper.json.example \
            share/pelmox/install-manifest.txt; do
  [[ -e "$prefix/$file" ]] || fail "$file was not installed"
done
[[ ! -e "$prefix/lib/systemd/system/pelmox-helper.service" ]] || fail "a home install got the system unit"
while read -r entry || [[ -n "$entry" ]]; do
  [[ -e "$prefix/$entry" ]] || fail "the install's list names $entry, which is not there"
done <"$prefix/share/pelmox/install-manifest.txt"

for program in Pelmox PelmoxHelper pelmox-mcp pelmox-log pelmox-probe; do
  for option in --help --version; do
    out=$("$prefix/bin/$program" "$option" </dev/null 2>&1) || fail "installed $program $option exited $?"
    [[ -n "$out" ]] || fail "installed $program $option printed nothing"
  done
done
version=$("$prefix/bin/Pelmox" --version)
[[ "$version" == "Pelmox "* ]] || fail "installed Pelmox --version said: $version"
echo "installed: $version; every program answers --help and --version"

desktop="$prefix/share/applications/com.pelmox.app.desktop"
grep -qx "Exec=$prefix/bin/Pelmox" "$desktop" || fail "the desktop entry does not start the installed Pelmox"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate refused $desktop"
  echo "desktop-file-validate: $desktop is valid"
else
  fail "desktop-file-validate is missing (package desktop-file-utils)"
fi

# The installed copy registers itself to start at login, which a build tree's never does.
env -i HOME="$home" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$work/data" \
  XDG_STATE_HOME="$work/state" QT_QPA_PLATFORM=offscreen ASAN_OPTIONS="${ASAN_OPTIONS:-}" \
  "$prefix/bin/Pelmox" >"$work/pelmox.out" 2>&1 &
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
installed=$(snapshot "$prefix")

# A packager staging the same prefix: the staged files land below DESTDIR only, and uninstalling
# them (make uninstall DESTDIR=…) leaves the person's install exactly as it was.
stage="$work/stage"
DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >"$work/stage.log"
[[ -e "$stage$prefix/bin/Pelmox" && -e "$stage$prefix/share/pelmox/install-manifest.txt" ]] ||
  fail "the staged install is not below DESTDIR"
[[ "$(snapshot "$prefix")" == "$installed" ]] || fail "a staged install changed the real install"
grep -qx "Exec=$prefix/bin/Pelmox" "$stage$prefix/share/applications/com.pelmox.app.desktop" ||
  fail "the staged desktop entry does not name the prefix"
uninstall "$prefix" "$stage"
[[ -z "$(files_below "$stage")" ]] || fail "uninstalling the staged install left: $(files_below "$stage")"
[[ "$(snapshot "$prefix")" == "$installed" ]] ||
  fail "uninstalling the staged install touched the real install: $(diff <(echo "$installed") <(snapshot "$prefix"))"
echo "staged install and its uninstall: the real install untouched"

# A packager: DESTDIR staging of the system prefix, which gets the helper's unit.
system="$work/system"
DESTDIR="$system" cmake --install "$build" --prefix /usr/local >"$work/system.log"
unit="$system/usr/local/lib/systemd/system/pelmox-helper.service"
[[ -e "$unit" ]] || fail "a system install got no helper unit"
grep -qx "ExecStart=/usr/local/bin/PelmoxHelper --config /etc/pelmox/helper.json" "$unit" ||
  fail "the unit does not start the installed helper"
if command -v systemd-analyze >/dev/null && [[ -e /lib/systemd/system/sysinit.target ]]; then
  # Verified against this machine's units, its program read from the staging folder.
  mkdir -p "$work/verify"
  sed "s|^ExecStart=/usr/local/bin/|ExecStart=$system/usr/local/bin/|" "$unit" >"$work/verify/pelmox-helper.service"
  systemd-analyze verify "$work/verify/pelmox-helper.service" 2>"$work/verify.log" ||
    { cat "$work/verify.log" >&2; fail "systemd-analyze verify refused the unit"; }
  echo "systemd-analyze verify: the helper's unit is valid"
else
  echo "systemd-analyze is not available: the unit was not verified"
fi
uninstall /usr/local "$system"
[[ -z "$(files_below "$system")" ]] || fail "uninstalling the staged system install left: $(files_below "$system")"
echo "staged system install and its uninstall: nothing left"

# The person's uninstall: exactly the files of others are left.
entries=$(grep -c . "$prefix/share/pelmox/install-manifest.txt")
uninstall "$prefix"
[[ "$(snapshot "$prefix")" == "$others" ]] ||
  fail "uninstall did not leave exactly the files of others: $(diff <(echo "$others") <(snapshot "$prefix"))"
[[ ! -e "$prefix/share/doc/pelmox" && ! -e "$prefix/share/pelmox" ]] || fail "uninstall left a folder of its own"
echo "uninstall: the $entries installed files removed, the files of others kept"
echo "install check passed"
