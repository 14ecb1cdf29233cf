#!/usr/bin/env bash
# install_test.sh BUILD_DIR: installs the build into a temporary prefix and checks what was
# installed. Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
build=$1

for tool in desktop-file-validate appstreamcli Xvfb xdotool timeout; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb=""
program=""
cleanup() {
  if [ -n "$program" ]; then kill "$program" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

desktop=$prefix/share/applications/org.penlark.Penlark.desktop
metainfo=$prefix/share/metainfo/org.penlark.Penlark.metainfo.xml
svg=$prefix/share/icons/hicolor/scalable/apps/org.penlark.Penlark.svg
png=$prefix/share/icons/hicolor/128x128/apps/org.penlark.Penlark.png
for f in "$prefix/bin/penlark" "$desktop" "$metainfo" "$svg" "$png"; do
  [ -f "$f" ] || fail "not installed: ${f#"$prefix"/}"
done
[ -x "$prefix/bin/penlark" ] || fail "the program is not executable"

desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"
grep -q '^Icon=org.penlark.Penlark$' "$desktop" || fail "the desktop entry names another icon"
grep -q '^Exec=penlark' "$desktop" || fail "the desktop entry runs another program"

# The PNG is 128 × 128: width and height are the big-endian words at bytes 16 and 20.
read -r w0 w1 w2 w3 h0 h1 h2 h3 < <(od -An -tu1 -j16 -N8 "$png")
[ $(((w0 << 24) | (w1 << 16) | (w2 << 8) | w3)) -eq 128 ] || fail "the PNG icon is not 128 px wide"
[ $(((h0 << 24) | (h1 << 16) | (h2 << 8) | h3)) -eq 128 ] || fail "the PNG icon is not 128 px high"
grep -q '<svg' "$svg" || fail "the scalable icon is not an SVG"

version=$("$prefix/bin/penlark" --version)
[[ $version == "penlark "* ]] || fail "--version printed: $version"

# Started once for real: its window appears, and Ctrl+Q ends it with status 0.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
(
  export XDG_DATA_HOME=$work/data GDK_BACKEND=x11 GTK_A11Y=none
  export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/penlark-install-test-bus
  unset WAYLAND_DISPLAY
  exec "$prefix/bin/penlark" >"$work/out" 2>&1
) &
program=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --pid "$program" --name '^Penlark$' 2>/dev/null | head -n1) && [ -n "$window" ] && break
  kill -0 "$program" 2>/dev/null || fail "the installed program ended at start: $(cat "$work/out")"
  sleep 0.1
done
[ -n "$window" ] || fail "the installed program showed no window"
xdotool windowfocus --sync "$window" key ctrl+q
status=0
timeout 10 tail --pid="$program" -f /dev/null || fail "Ctrl+Q did not end the program"
wait "$program" || status=$?
program=""
[ "$status" -eq 0 ] || fail "the program exited with status $status: $(cat "$work/out")"
echo "installed and validated: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
