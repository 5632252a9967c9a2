#!/usr/bin/env bash
# Makes the Debian package of the build tree, unpacks it into a temporary root as dpkg would
# install it, and runs the installed programs from there through their launchers in /usr/bin,
# with a home folder of the test's own:
#   - the package names itself, its version and the libraries it needs;
#   - `ze2 --version` answers the project's version;
#   - `BrakkenTiv --exit-after-start` passes its start-up check (OpenGL, the physics library,
#     the program folder), finds its help and demo tracks in /usr/lib/brakkentiv, opens the
#     demo track the wizard offers, and writes its settings to the home folder, never into
#     the installed files;
#   - the desktop entry is valid and the track file types are known to the MIME database.
#
#   DebianPackageTest.sh CPACK BUILD_DIR VERSION
set -euo pipefail

cpack=$1
build=$2
version=$3

fail() {
  echo "DebianPackageTest: $*" >&2
  exit 1
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# --- Make the package -------------------------------------------------------------------
# Staged and written in the test's own folder, so that a `cpack` of the author's in the same
# build tree is left alone.
if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  fail "cpack -G DEB failed"
fi
shopt -s nullglob
debs=("$tmp"/out/*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one package, found ${#debs[@]}"
deb=${debs[0]}
rm -rf "$tmp/out/_CPack_Packages" # the staged copy: the package holds it all

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = brakkentiv ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), expected $version"
[ "$(field Section)" = games ] || fail "section $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no maintainer"
depends=$(field Depends)
for lib in libqt6widgets6 libqt6opengl6 libbullet libopenal1 libsdl2 libsquish; do
  [[ $depends == *"$lib"* ]] || fail "Depends does not name $lib: $depends"
done

# --- Install it into a temporary root ---------------------------------------------------
root=$tmp/root
dpkg-deb -x "$deb" "$root"
program=$root/usr/lib/brakkentiv
for f in BrakkenTiv ze2 libKexPhysics.so shadowmap.glsl help/index.htm \
         defaults/DefaultPhysicsSettings.kex tracks/kexTestNat.pak tracks/kexTestSX.pak \
         models; do
  [ -e "$program/$f" ] || fail "the program folder lacks $f"
done
for link in BrakkenTiv ze2; do
  [ -L "$root/usr/bin/$link" ] || fail "/usr/bin/$link is not a link"
  [ "$(readlink "$root/usr/bin/$link")" = "../lib/brakkentiv/$link" ] ||
    fail "/usr/bin/$link points to $(readlink "$root/usr/bin/$link")"
done
# The programs find the physics library beside them, never in the build tree.
for elf in "$program/BrakkenTiv" "$program/ze2"; do
  runpath=$(readelf -d "$elf" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p;s/.*(RPATH).*\[\(.*\)\]/\1/p')
  [ "$runpath" = '$ORIGIN' ] || fail "$(basename "$elf") searches '$runpath' for libraries"
done

# --- Run the installed programs -----------------------------------------------------------
home=$tmp/home
mkdir -p "$home"
touch "$tmp/before-run"
run_env=(env -u BRAKKENTIV_REGISTRY -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME
         HOME="$home" ALSOFT_DRIVERS=null QT_QPA_PLATFORM=xcb
         ASAN_OPTIONS=detect_leaks=0)

out=$(cd "$home" && "${run_env[@]}" "$root/usr/bin/ze2" --version)
[ "$out" = "ze2 $version" ] || fail "ze2 --version said '$out'"

# On an X server of its own where there is one to be had: the window suites share the test
# run's display and must not lose the focus to this window.
editor=("$root/usr/bin/BrakkenTiv" --exit-after-start)
if command -v xvfb-run >/dev/null; then
  editor=(xvfb-run -a -s "-screen 0 1280x1024x24" "${editor[@]}")
elif [ -z "${DISPLAY:-}" ]; then
  fail "no display and no xvfb-run"
fi
if ! (cd "$home" && "${run_env[@]}" "${editor[@]}") >"$tmp/editor.out" 2>"$tmp/editor.err"; then
  cat "$tmp/editor.err" >&2
  fail "BrakkenTiv --exit-after-start failed"
fi
err=$(cat "$tmp/editor.err")
[[ $err != *"Necessary system files missing"* ]] || { echo "$err" >&2; fail "the start-up check failed"; }
[[ $err != *"Demo mode - no tracks"* ]] || { echo "$err" >&2; fail "no demo tracks found"; }
[[ $err != *"Track load error"* ]] || { echo "$err" >&2; fail "the demo track did not open"; }
# The first start opens the licence page, from the installed program folder.
[[ $err == *"help: $program/help/license.htm"* ]] ||
  { echo "$err" >&2; fail "the licence page was not looked for in $program/help"; }
[ -s "$home/.config/BrakkenTiv/registry" ] || fail "no settings in the home folder"
grep -q 'kexTestSX.pak\|kexTestNat.pak' "$home/.config/BrakkenTiv/registry" ||
  fail "the demo tracks are not in the recent list"
changed=$(find "$root" -newer "$tmp/before-run" -print)
[ -z "$changed" ] || fail "the editor wrote into the installed files: $changed"

# --- Desktop integration -----------------------------------------------------------------
desktop=$root/usr/share/applications/brakkentiv.desktop
[ -f "$desktop" ] || fail "no desktop entry"
grep -qx 'Exec=/usr/bin/BrakkenTiv %f' "$desktop" || fail "the desktop entry's Exec: $(grep ^Exec "$desktop")"
grep -q '^MimeType=.*application/x-hovrax-track;' "$desktop" || fail "the desktop entry takes no track packages"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate refused the desktop entry"
fi
for size in 16 32 48 256; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/brakkentiv.png
  [ -s "$icon" ] || fail "no ${size}x${size} icon"
done
mime=$root/usr/share/mime/packages/brakkentiv.xml
[ -f "$mime" ] || fail "no MIME package"
if command -v update-mime-database >/dev/null; then
  # Beside the system's own types, which know other ".pak" archives too.
  mkdir -p "$tmp/share/mime/packages"
  cp "$mime" /usr/share/mime/packages/freedesktop.org.xml "$tmp/share/mime/packages/" 2>/dev/null || true
  update-mime-database "$tmp/share/mime" >/dev/null 2>&1 ||
    fail "update-mime-database refused the MIME package"
  grep -q 'application/x-hovrax-track:\*\.pak' "$tmp/share/mime/globs2" || fail "*.pak is not a track package"
  grep -q 'application/x-hovrax-project:\*\.hovproject' "$tmp/share/mime/globs2" ||
    fail "*.hovproject is not a track project"
  if command -v gio >/dev/null; then
    type=$(XDG_DATA_HOME="$tmp/none" XDG_DATA_DIRS="$tmp/share" \
           gio info -a standard::content-type "$program/tracks/kexTestNat.pak" | sed -n 's/.*content-type: //p')
    [ "$type" = application/x-hovrax-track ] || fail "the desktop takes the demo track for $type"
  fi
fi
echo "DebianPackageTest: $(basename "$deb") installs and starts"
