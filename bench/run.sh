#!/usr/bin/env bash
# Times tolvane splitting a generated mail folder and Exchange export against git mailsplit and a minimal C splitter.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: bench/run.sh [--size N[K|M|G]] [--runs N] [--seed N] [--keep] [--pin CPU] [--tolvane PATH] [--dir DIR]
  --size     size of the generated From-line folder (default 1G; e.g. 64M for a quick run)
  --runs     timed runs of each program (default 5)
  --seed     seed of the generated messages (default 1)
  --keep     keep the generated inputs, so the next run with the same size and seed reuses them
  --pin      run every timed program on this one CPU (steadier times on a noisy machine, not always faster)
  --tolvane  time this binary instead of building one in build-bench/
  --dir      where inputs and outputs go (default /dev/shm/tolvane-bench, else /tmp/tolvane-bench)
EOF
}

size=1G runs=5 seed=1 keep=0 pin="" tolvane="" base=""
while (($#)); do
  case $1 in
    --size) size=${2:?}; shift 2 ;;
    --size=*) size=${1#*=}; shift ;;
    --runs) runs=${2:?}; shift 2 ;;
    --runs=*) runs=${1#*=}; shift ;;
    --seed) seed=${2:?}; shift 2 ;;
    --seed=*) seed=${1#*=}; shift ;;
    --keep) keep=1; shift ;;
    --pin) pin=${2:?}; shift 2 ;;
    --pin=*) pin=${1#*=}; shift ;;
    --tolvane) tolvane=${2:?}; shift 2 ;;
    --tolvane=*) tolvane=${1#*=}; shift ;;
    --dir) base=${2:?}; shift 2 ;;
    --dir=*) base=${1#*=}; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "unknown option: $1" >&2; usage >&2; exit 2 ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "--runs takes a positive number" >&2; exit 2; }
[[ $seed =~ ^[0-9]+$ ]] || { echo "--seed takes a number" >&2; exit 2; }
if [[ $size =~ ^([0-9]+)([kKmMgG]?)$ ]]; then
  case ${BASH_REMATCH[2]} in
    k|K) bytes=$((BASH_REMATCH[1] << 10)) ;;
    m|M) bytes=$((BASH_REMATCH[1] << 20)) ;;
    g|G) bytes=$((BASH_REMATCH[1] << 30)) ;;
    *) bytes=${BASH_REMATCH[1]} ;;
  esac
else
  echo "--size takes a number with an optional K, M or G" >&2; exit 2
fi
[[ -z $pin || $pin =~ ^[0-9]+$ ]] || { echo "--pin takes a CPU number" >&2; exit 2; }
((bytes >= 65536)) || { echo "--size is too small to mean anything" >&2; exit 2; }

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build=$root/build-bench

# Installs what is missing as scripts/setup.sh does for the build; git mailsplit
# is only a yardstick, so without git the rest is still timed.
installed=1
"$root/scripts/setup.sh" bench || installed=0
mailsplit=1 why_no_mailsplit=""
if ! command -v git >/dev/null; then
  mailsplit=0
  why_no_mailsplit="no git on PATH$( ((installed)) || echo ", and installing it failed")"
  echo "git mailsplit is skipped: $why_no_mailsplit" >&2
fi
tools=$build/bench-tools
mkdir -p "$tools"

if [[ -z $tolvane ]]; then
  echo "building tolvane (Release) in build-bench/ ..." >&2
  if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF &&
         ninja -C "$build" tolvane; } >"$build/bench-build.log" 2>&1; then
    tail -n 40 "$build/bench-build.log" >&2
    echo "building tolvane failed; the log is $build/bench-build.log" >&2
    exit 1
  fi
  tolvane=$build/tolvane
fi
tolvane=$(realpath "$tolvane")
[[ -x $tolvane ]] || { echo "no program at $tolvane" >&2; exit 1; }
for t in gen_corpus floor_split run_timed; do
  ${CC:-cc} -std=gnu11 -O2 -Wall -Wextra -Werror -o "$tools/$t" "$here/$t.c" -lm
done
timer=$tools/run_timed
timed=("$timer")
if [[ -n $pin ]]; then
  taskset -c "$pin" true || { echo "cannot pin to CPU $pin" >&2; exit 1; }
  timed=(taskset -c "$pin" "$timer")
fi
floor=$tools/floor_split

if [[ -z $base ]]; then
  if [[ -d /dev/shm && -w /dev/shm ]]; then base=/dev/shm/tolvane-bench; else base=/tmp/tolvane-bench; fi
fi
mkdir -p "$base"
base=$(realpath "$base")
data=$base/data-$bytes-$seed
out=$base/out

keep_out=0
cleanup() {
  ((keep_out)) || rm -rf "$out"
  rm -rf "$data.part" "${results:-}"
  if ((!keep)); then rm -rf "$data"; fi
  rmdir "$base" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Two inputs and one output of about the input's size live there at once.
need_kib=$(((bytes * 33 / 10 + (256 << 20)) >> 10))
have_kib=$(df -Pk "$base" | awk 'NR == 2 { print $4 }')
if [[ ! -s $data/meta ]] && ((have_kib < need_kib)); then
  echo "$base has $((have_kib >> 10)) MiB free; this size needs about $((need_kib >> 10)) MiB" >&2
  exit 1
fi

if [[ -s $data/meta ]]; then
  echo "reusing the inputs in $data" >&2
else
  echo "generating $size of messages (seed $seed) in $data ..." >&2
  rm -rf "$data" "$data.part"
  mkdir -p "$data.part"
  "$tools/gen_corpus" "$seed" "$bytes" "$data.part/folder.mbox" "$data.part/export.txt" "$data.part/meta"
  mv "$data.part" "$data"
fi
declare -A meta
while IFS='=' read -r k v; do meta[$k]=$v; done <"$data/meta"
messages=${meta[messages]}

# Each entry: the name used in the results, then how the output is checked: an exact byte total, or the
# total tolvane should write and the bounds taken as plausible (cut long lines at least, never more than uncut).
programs=(tolvane-elm mailsplit floor-from tolvane-exchange floor-exchange)
((mailsplit)) || programs=(tolvane-elm floor-from tolvane-exchange floor-exchange)
declare -A want_bytes=(
  [tolvane-elm]=${meta[tolvane_elm_bytes]}
  [mailsplit]=$((meta[mbox_bytes] - meta[preamble_bytes]))
  [floor-from]=${meta[floor_from_bytes]}
  [tolvane-exchange]=${meta[tolvane_exchange_bytes]}
  [floor-exchange]=${meta[floor_exchange_bytes]}
)
declare -A max_bytes=(
  [tolvane-elm]=$((meta[floor_from_bytes] + messages))
  [tolvane-exchange]=$((meta[floor_exchange_bytes] + messages))
)

results=$base/results-$$
: >"$results"
declare -A notes
bytes_exact=1

fail() {
  echo "check failed for $1: $2" >&2
  echo "its output is left in $out" >&2
  keep_out=1
  exit 1
}

run_once() {
  local name=$1
  rm -rf "$out"
  mkdir -p "$out/msgs" "$out/tmp"
  case $name in
    tolvane-elm)
      (cd "$out/msgs" && TMP=$out/tmp "${timed[@]}" -o "$out/stdout" -r "$out/report" -- "$tolvane" -nr0 -telm "$data/folder.mbox") ;;
    mailsplit)
      # mailsplit calls a folder corrupt unless it starts with a From line, so it reads past the preamble.
      "${timed[@]}" -i "$data/folder.mbox" -s "${meta[preamble_bytes]}" -o "$out/stdout" -r "$out/report" -- git mailsplit -o"$out/msgs" ;;
    floor-from)
      (cd "$out/msgs" && "${timed[@]}" -o "$out/stdout" -r "$out/report" -- "$floor" from "$data/folder.mbox") ;;
    tolvane-exchange)
      (cd "$out/msgs" && TMP=$out/tmp "${timed[@]}" -o "$out/stdout" -r "$out/report" -- "$tolvane" -nr0 -texchange "$data/export.txt") ;;
    floor-exchange)
      (cd "$out/msgs" && "${timed[@]}" -o "$out/stdout" -r "$out/report" -- "$floor" exchange "$data/export.txt") ;;
  esac
  local wall user sys rss status files total said
  read -r wall user sys rss status <"$out/report"
  ((status == 0)) || fail "$name" "exit status $status"
  read -r files total < <(find "$out/msgs" -type f -printf '%s\n' | awk '{ n++; s += $1 } END { print n + 0, s + 0 }')
  ((files == messages)) || fail "$name" "$files files written, $messages messages in the input"
  if [[ $name == tolvane-* ]]; then
    said=$(grep -ao 'Es wurden [0-9]* Mail-Dateien erzeugt' "$out/stdout" | grep -o '[0-9][0-9]*' || true)
    [[ $said == "$files" ]] || fail "$name" "count line says '${said:-nothing}', $files files written"
    local first
    first=$(printf 'M%07d.msg' 0)
    [[ -f $out/msgs/$first ]] || fail "$name" "no $first"
    if [[ $name == tolvane-elm && -e $out/tmp/dummy ]]; then notes[$name-dummy]="$name: TMP/dummy is still there after the run"; fi
    local want=${want_bytes[$name]} hi=${max_bytes[$name]}
    ((total >= want * 98 / 100 && total <= hi)) ||
      fail "$name" "$total bytes written; about $want expected, at most $hi"
    if ((total != want)); then
      bytes_exact=0
      notes[$name-bytes]="$name: wrote $total bytes, $want expected if every line over 255 bytes is cut ($((total - want)) off)"
    fi
  else
    said=$(tail -n 1 "$out/stdout")
    [[ $said == "$files" ]] || fail "$name" "it reports '$said' messages, $files files written"
    ((total == ${want_bytes[$name]})) || fail "$name" "$total bytes written, ${want_bytes[$name]} expected"
  fi
  echo "$name $wall $user $sys $rss $files $total" >>"$results"
  rm -rf "$out"
  printf '  %-17s %8.3f s\n' "$name" "$wall" >&2
}

# Runs are interleaved so that a drift in the machine's speed touches every program alike.
for ((r = 1; r <= runs; r++)); do
  echo "run $r of $runs" >&2
  for p in "${programs[@]}"; do run_once "$p"; done
done

cpu=$(awk -F': *' '/^model name/ { print $2; exit }' /proc/cpuinfo)
mem=$(awk '/^MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)
fs=$(stat -f -c %T "$base")
echo
echo "machine: $(nproc) CPUs, ${cpu:-unknown CPU}, $(uname -sr), $mem RAM; files on $fs ($base)"
if ((mailsplit)); then
  echo "peers:   $(git --version), floor: bench/floor_split.c; tolvane: $tolvane"
else
  echo "peers:   git mailsplit skipped ($why_no_mailsplit), floor: bench/floor_split.c; tolvane: $tolvane"
fi
awk -v mib=$((1 << 20)) -v m="$messages" -v fb="${meta[mbox_bytes]}" -v eb="${meta[exchange_bytes]}" \
    -v att="${meta[with_attachment]}" -v long="${meta[long_lines]}" -v seed="$seed" \
    -v runs="$runs" -v pin="$pin" -v mailsplit="$mailsplit" '
  function median(name, field,   n, i, j, t, a) {
    n = 0
    for (i = 1; i <= rows; i++) if (prog[i] == name) a[++n] = val[i, field]
    for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    lo[name, field] = a[1]; hi[name, field] = a[n]
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  function row(label, name, input,   w) {
    w = median(name, 2)
    med[name] = w
    printf "  %-20s %8.3f  %8.3f %8.3f  %7.3f %7.3f  %7.0f  %9.0f  %6.1f MiB\n", label, w, lo[name, 2], hi[name, 2],
      median(name, 3), median(name, 4), input / mib / w, m / w, peak[name] / 1024
  }
  { rows++; prog[rows] = $1; for (f = 2; f <= 7; f++) val[rows, f] = $f; if ($5 > peak[$1]) peak[$1] = $5 }
  END {
    printf "input:   seed %d: From-line folder %.1f MiB, Exchange export %.1f MiB; %d messages, %d with attachments, %d lines over 255 bytes\n",
      seed, fb / mib, eb / mib, m, att, long
    printf "runs:    %d of each, interleaved%s; wall, user and sys are medians, peak RSS the highest of all runs\n\n", runs,
      pin == "" ? "" : ", all on CPU " pin
    hdr = "  %-20s %8s  %8s %8s  %7s %7s  %7s  %9s  %10s\n"
    printf hdr, "From-line folder", "wall s", "min", "max", "user s", "sys s", "MiB/s", "msgs/s", "peak RSS"
    row("tolvane -telm", "tolvane-elm", fb)
    if (mailsplit) row("git mailsplit", "mailsplit", fb)
    row("floor", "floor-from", fb)
    if (mailsplit) {
      printf "  tolvane / git mailsplit: %.2fx    tolvane / floor: %.2fx    (fastest runs: %.2fx, %.2fx)\n\n",
        med["tolvane-elm"] / med["mailsplit"], med["tolvane-elm"] / med["floor-from"],
        lo["tolvane-elm", 2] / lo["mailsplit", 2], lo["tolvane-elm", 2] / lo["floor-from", 2]
    } else {
      printf "  tolvane / floor: %.2fx    (fastest runs: %.2fx)\n\n", med["tolvane-elm"] / med["floor-from"],
        lo["tolvane-elm", 2] / lo["floor-from", 2]
    }
    printf hdr, "Exchange export", "wall s", "min", "max", "user s", "sys s", "MiB/s", "msgs/s", "peak RSS"
    row("tolvane -texchange", "tolvane-exchange", eb)
    row("floor", "floor-exchange", eb)
    printf "  tolvane / floor: %.2fx    (fastest runs: %.2fx)\n\n", med["tolvane-exchange"] / med["floor-exchange"],
      lo["tolvane-exchange", 2] / lo["floor-exchange", 2]
    rss = peak["tolvane-elm"] > peak["tolvane-exchange"] ? peak["tolvane-elm"] : peak["tolvane-exchange"]
    printf "tolvane peak RSS: %.1f MiB (limit 16 MiB): %s\n", rss / 1024, rss < 16384 ? "ok" : "TOO HIGH"
  }' "$results"
echo "checks:  every run wrote $messages files and said so;" \
  "floor$( ((!mailsplit)) || echo " and mailsplit") wrote the exact bytes expected," \
  "$( ((bytes_exact)) && echo "tolvane too (every line over 255 bytes cut)" || echo "tolvane within the range expected")"
for n in "${notes[@]}"; do echo "note:    $n"; done
