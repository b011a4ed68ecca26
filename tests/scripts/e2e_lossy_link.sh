#!/usr/bin/env bash
# A lossy, slow link end to end, inside private network namespaces made here:
# the virtual unit loses 20 % of the datagrams in each direction and delays
# what it sends by 30 ms. Selected for a minute, the unit stays connected (no
# "network down"), each of the five points is either drawn or named for
# measuring again, and no cache file ever holds a partial block.
set -u
BUILD="$1"; SRC="$2"
UNIT="$BUILD/tools/unit/veld72-unit"
DRIVER="$BUILD/tools/unit/veld72-app-driver"
[ -x "$UNIT" ] && [ -x "$DRIVER" ] || { echo "veld72-unit or veld72-app-driver not built"; exit 1; }
SPEED=10
SECONDS_SELECTED="${VELD72_LOSSY_SECONDS:-60}"

VELD72_SUDO=""
. "$SRC/tools/unit/netns.sh"
P="veld72-lossy-$$"
TMP=$(mktemp -d /tmp/veld72-lossy-XXXXXX)
cleanup() { veld72_net_delete "$P"; rm -rf "$TMP"; }
trap cleanup EXIT

veld72_net_create "$P" && veld72_net_add_unit "$P" 1 || { echo "cannot create network namespaces (needs root)"; exit 1; }

FAILED=0
fail() { echo "FAIL: $*"; FAILED=1; }
ok() { echo "ok: $*"; }

ip netns exec "$P-u1" timeout $((SECONDS_SELECTED + 120)) "$UNIT" --verbose --name Lossy --time-scale "$SPEED" \
  --drop 0.2 --delay 30 --seed 7 --level-rate 10 >"$TMP/unit.log" 2>&1 &
for _ in $(seq 50); do grep -q ready "$TMP/unit.log" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$TMP/unit.log" || { echo "the unit did not start:"; cat "$TMP/unit.log"; exit 1; }

mkdir -p "$TMP/home"
HOME="$TMP/home" DISPLAY=":59999" ip netns exec "$P-app" timeout $((SECONDS_SELECTED + 90)) "$DRIVER" lossy \
  --seconds "$SECONDS_SELECTED" --speed "$SPEED" >"$TMP/app.txt" 2>&1
echo "--- app driver"; cat "$TMP/app.txt"; echo "---"
OUT="$TMP/app.txt"

grep -qx "selected 10.72.0.2" "$OUT" && ok "selected through the lossy link" || fail "the unit was not selected"
grep -q "^alert the network down" "$OUT" && fail "network down on a link that answers most polls" || ok "no network down in $SECONDS_SELECTED s"
lost=$(grep -c "^lost " "$TMP/unit.log")
[ "$lost" -gt 0 ] && ok "the link lost $lost datagrams" || fail "the unit lost no datagram: the link was not lossy"

# Every point is drawn, or the user is told to measure it again; never silence.
for k in 1 2 3 4 5; do
  if grep -qx "point $k arrived" "$OUT"; then ok "point $k arrived"
  elif grep -q "^alert .*measure point $k again" "$OUT"; then ok "point $k: the user is told to measure it again"
  else fail "point $k neither arrived nor was named"; fi
done

# A cache file holds whole blocks only: a spectrum is its two words and
# exactly the values its header declares; no part file is left behind.
MUSIC="$TMP/home/Music"
for f in "$MUSIC"/reveivefft*.bin; do
  [ -e "$f" ] || continue
  size=$(stat -c %s "$f")
  count=$(od -An -t u4 -j 4 -N 4 "$f" | tr -d ' ')
  if [ "$size" -eq $((8 + 4 * count)) ]; then ok "$(basename "$f") is whole ($size bytes)"
  else fail "$(basename "$f") holds $size bytes for $count values"; fi
done
parts=$(find "$MUSIC" -name '*.part' 2>/dev/null | wc -l)
[ "$parts" -eq 0 ] && ok "no part file left" || fail "$parts part files left"

exit "$FAILED"
