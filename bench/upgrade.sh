#!/usr/bin/env bash
# A firmware upgrade with verify against the virtual pedal in its bootloader at its real line
# rate (115200 baud, 11 bits a byte at even parity): the editor's own `vadrelon --yes upgrade`
# with each serial driver (termios, then Qt Serial Port) against stm32flash's write and verify
# on the same kind of port, in rounds of three whose order turns from round to round, so that a
# busy moment of the machine falls on each in turn. Both start on a pedal not yet greeted: each
# probe (the editor's status request, stm32flash's synchronisation) is part of its time. Also
# the time the bytes of the editor's exchange need on the wire. Run after scripts/build.sh.
# Goal: each driver within 1.05 times stm32flash (the median of the rounds' ratios).
#   bench/upgrade.sh [ROUNDS] [IMAGE_SIZE]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
size=${2:-52376}
work=$(mktemp -d); trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME="$work" VADRELON_VIRTUAL_PEDALS_DIR="$work/announce"

# A synthetic image: a vector table (stack 0x20005000, reset 0x08000131), then filler.
image="$work/FIRMWARE_11.bin"
{ printf '\x00\x50\x00\x20\x31\x01\x00\x08'; head -c $((size - 8)) /dev/urandom; } > "$image"

ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
# One upgrade by one program on a pedal of its own, fresh in its bootloader; prints milliseconds.
upgrade() {
  coproc PEDAL { exec build/bin/vadrelon-pedal-sim --bootloader --line-rate --announce-dir "$work/announce"; }
  local port t
  read -r -t 10 port <&"${PEDAL[0]}"
  t=$(date +%s%N)
  case $1 in
    termios) env -u VADRELON_SERIAL_DRIVER build/bin/vadrelon --yes upgrade "$image" > /dev/null ;;
    qt) VADRELON_SERIAL_DRIVER=qt build/bin/vadrelon --yes upgrade "$image" > /dev/null ;;
    stm32flash) stm32flash -m 8n1 -b 115200 -w "$image" -v "$port" > /dev/null ;;
  esac
  ms "$t"
  kill "$PEDAL_PID"; wait "$PEDAL_PID" 2>/dev/null || true
}

programs=(termios qt stm32flash)
declare -A times
for ((r = 0; r < rounds; r++)); do
  for ((k = 0; k < 3; k++)); do
    p=${programs[$(( (r + k) % 3 ))]}
    times[$p]+="$(upgrade "$p") "
  done
done

# The bytes of the editor's exchange, both ways: erase; per block the write (command, address,
# N, data, checksum and three answers) and the read back (command, address, count, three
# answers and the data); then the version record and Go.
blocks=$(( (size + 255) / 256 ))
bytes=$(( 1 + 1 + 2 + 1 + 2 + 1 ))                            # greeting, erase command, global erase
bytes=$(( bytes + blocks * (2 + 1 + 5 + 1 + 2 + 1) + size ))  # write
bytes=$(( bytes + blocks * (2 + 1 + 5 + 1 + 2 + 1) + size ))  # read back
bytes=$(( bytes + (2 + 1 + 5 + 1 + 10 + 1) + (2 + 1 + 5 + 1) ))
wire=$(( bytes * 11 * 1000 / 115200 ))

echo "image: $size bytes, $blocks blocks; $rounds rounds, milliseconds"
awk -v t="${times[termios]}" -v q="${times[qt]}" -v s="${times[stm32flash]}" -v w="$wire" -v bytes="$bytes" '
  function median(a, n,   i, j, x) {
    for (i = 2; i <= n; i++) { x = a[i]; for (j = i - 1; j > 0 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  BEGIN {
    n = split(t, T, " "); split(q, Q, " "); split(s, S, " ")
    printf "%-28s %s\n", "vadrelon upgrade (termios):", t
    printf "%-28s %s\n", "vadrelon upgrade (qt):", q
    printf "%-28s %s\n", "stm32flash -w -v:", s
    for (i = 1; i <= n; i++) { RT[i] = T[i] / S[i]; RQ[i] = Q[i] / S[i] }
    printf "termios / stm32flash: %.3f (median of the rounds; goal 1.05)\n", median(RT, n)
    printf "qt / stm32flash:      %.3f\n", median(RQ, n)
    printf "wire limit of the editor'"'"'s bytes: %d ms (%d bytes at 11 bits, 115200 baud); termios / wire: %.2f\n",
      w, bytes, median(T, n) / w
  }'
