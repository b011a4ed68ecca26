#!/usr/bin/env bash
# A lossy, slow link end to end, inside private network namespaces made here:
# the virtual unit loses 20 % of the datagrams in each direction and delays
# what it sends by 30 ms. Selected for a minute, the unit stays connected (no
# "network down"), each of the five points is either drawn or named for
# measuring again, and no cache file ever holds a partial block.
. "$(dirname "${BASH_SOURCE[0]}")/lib/e2e.sh"
e2e_init lossy "$1" "$2"
e2e_need "$UNIT" "$APP_DRIVER"
SPEED=10
SECONDS_SELECTED="${VELD72_LOSSY_SECONDS:-60}"
e2e_network 1

E2E_UNIT_TIMEOUT=$((SECONDS_SELECTED + 120)) \
  e2e_start_unit 1 --name Lossy --time-scale "$SPEED" --drop 0.2 --delay 30 --seed 7 --level-rate 10

mkdir -p "$TMP/home"
HOME="$TMP/home" e2e_in_app $((SECONDS_SELECTED + 90)) "$APP_DRIVER" lossy \
  --seconds "$SECONDS_SELECTED" --speed "$SPEED" >"$TMP/app.txt" 2>&1
echo "--- app driver"; cat "$TMP/app.txt"; echo "---"
OUT="$TMP/app.txt"

grep -qx "selected 10.72.0.2" "$OUT" && ok "selected through the lossy link" || fail "the unit was not selected"
grep -q "^alert the network down" "$OUT" && fail "network down on a link that answers most polls" || ok "no network down in $SECONDS_SELECTED s"
lost=$(grep -c "^lost " "$TMP/u1.log")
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

e2e_finish
