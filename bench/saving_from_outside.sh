#!/bin/bash
# bench/saving_from_outside.sh PENLARK MODE [SIZE...]: the real program measured from outside on
# documents of SIZE megabytes (default 1 10 100 400; paragraphs of 3-60 words), each in a data
# directory of its own, under the X display in DISPLAY.
#   MODE bytes    KEYS keys (default 10000, "x" and BackSpace in turn) GAP_MS apart (default 50,
#                 so that each is an action of its own): the bytes the process wrote (/proc/PID/io
#                 wchar, and write_bytes, the page cache's pages dirtied) per key, and the journal
#                 and the file after them; then Quit, timed, and the file's size (the fold).
#   MODE latency  key-to-pixel medians (../shared/tools/keylat.c, 40 samples 150 ms apart) of a
#                 bare GTK 4 window and of the program on each size, one after the other
#                 (RENDERER picks the GTK renderer, default gl).
# Needs xdotool, gcc with the X11, Xext, Xtst and GTK 4 headers, python3.
set -u
here=$(cd "$(dirname "$0")" && pwd); tools=$here/../../shared/tools
[[ -d $tools ]] || tools=/work/shared/tools
bin=$1; mode=$2; shift 2
sizes=("$@"); [[ ${#sizes[@]} -eq 0 ]] && sizes=(1 10 100 400)
xdpyinfo >/dev/null 2>&1 || { echo "no X display (start Xvfb and set DISPLAY)" >&2; exit 1; }
t=$(mktemp -d); pids=(); trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$t"' EXIT

# A stored document of $2 MB at $1: one frame, one segment (the root, the selections, the text).
make_document() {
  python3 - "$1" "$2" <<'PY'
import random, struct, sys
random.seed(7)
w = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore et dolore magna aliqua".split()
limit = int(sys.argv[2]) << 20; parts = []; n = 0
while n < limit:
    p = " ".join(random.choice(w) for _ in range(random.randint(3, 60))); parts.append(p); n += len(p) + 1
text = "\n".join(parts).encode()
caret = len(text) // 2
text_words = (len(text) + 1 + 7) // 8
words = 1 + 2 + 1 + 2 + text_words
seg = bytearray()
seg += struct.pack("<Q", 2 << 48)                                    # root: 0 data, 2 pointers
seg += struct.pack("<Q", (1 << 2) | 1 | (7 << 32) | (2 << 35))      # selections: composite, 2 words
seg += struct.pack("<Q", ((3 << 2) | 1 | (2 << 32) | ((len(text) + 1) << 35)) & (2**64 - 1))  # contents
seg += struct.pack("<Q", (1 << 2) | (2 << 32))                       # tag: 1 element, 2 data words
seg += struct.pack("<qq", caret, caret)
seg += text + b"\0" * (text_words * 8 - len(text))
open(sys.argv[1], "wb").write(struct.pack("<II", 0, words) + bytes(seg))
PY
}
envdir() { mkdir -p "$1"/{data,cache,config,runtime}; chmod 700 "$1/runtime"
  echo "XDG_DATA_HOME=$1/data XDG_CACHE_HOME=$1/cache XDG_CONFIG_HOME=$1/config XDG_RUNTIME_DIR=$1/runtime HOME=$1 NO_AT_BRIDGE=1"; }
io() { awk -v k="$2" '$1 == k":" {print $2}' "/proc/$1/io"; }
window_of() { for _ in $(seq 600); do w=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -1); [[ -n $w ]] && { echo "$w"; return; }; sleep 0.05; done; }

gcc -O2 -o "$t/keylat" "$tools/keylat.c" -lX11 -lXext -lXtst || exit 1
if [[ $mode == latency ]]; then
  gcc -O2 -o "$t/gtkbare" "$tools/gtkbare.c" $(pkg-config --cflags --libs gtk4) || exit 1
  latency() {  # NAME CMD...
    local name=$1 pid win; shift
    "$@" >/dev/null 2>&1 & pid=$!; pids+=("$pid")
    win=$(window_of "$pid"); xdotool windowfocus --sync "$win" 2>/dev/null; sleep 2
    printf '%-12s %s\n' "$name" "$("$t/keylat" "$win" 40 150 | tail -n 1)"
    kill "$pid"; wait "$pid" 2>/dev/null
  }
  latency bare env $(envdir "$t/bare") GSK_RENDERER=${RENDERER:-gl} "$t/gtkbare"
  for mb in "${sizes[@]}"; do
    e=$(envdir "$t/p$mb"); make_document "$t/p$mb/data/v1.data" "$mb"
    latency "penlark ${mb}MB" env $e GSK_RENDERER=${RENDERER:-gl} "$bin"
  done
  exit 0
fi

keys=${KEYS:-10000}; gap=${GAP_MS:-50}
for mb in "${sizes[@]}"; do
  e=$(envdir "$t/p$mb"); make_document "$t/p$mb/data/v1.data" "$mb"
  file=$(stat -c %s "$t/p$mb/data/v1.data")
  env $e GSK_RENDERER=cairo "$bin" >/dev/null 2>&1 & pid=$!; pids+=("$pid")
  win=$(window_of "$pid"); xdotool windowfocus --sync "$win" 2>/dev/null; sleep 2
  w0=$(io "$pid" wchar); b0=$(io "$pid" write_bytes)
  seq=(); for ((i = 0; i < keys / 2; i++)); do seq+=(x BackSpace); done
  xdotool key --window "$win" --delay "$gap" "${seq[@]}"
  sleep 1
  w1=$(io "$pid" wchar); b1=$(io "$pid" write_bytes)
  journal=$(stat -c %s "$t/p$mb/data/v1.data-journal" 2>/dev/null || echo 0)
  start=$(date +%s.%N); xdotool key --window "$win" ctrl+q; wait "$pid"; status=$?; end=$(date +%s.%N)
  awk -v mb="$mb" -v k="$keys" -v w=$((w1 - w0)) -v b=$((b1 - b0)) -v j="$journal" -v f="$file" -v s="$status" \
      -v q="$(echo "$end - $start" | bc)" -v after="$(stat -c %s "$t/p$mb/data/v1.data")" \
      'BEGIN { printf "%4d MB: %d keys: wchar %.0f B/key, write_bytes %.0f B/key; journal %d B; Quit %.2f s (status %d), file %d -> %d B; with the fold at Quit: wchar %.0f B/key\n", mb, k, w / k, b / k, j, q, s, f, after, (w + after) / k }'
done
