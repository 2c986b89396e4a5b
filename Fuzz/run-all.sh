#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time over its committed seed corpus, a few
# at a time, and prints each one's executions, inputs per second and peak memory.
# Usage: Fuzz/run-all.sh <build-dir> [seconds-per-target] [targets-at-once] [target...]
# New inputs go to a scratch directory, never into the committed corpus; a crash, leak, sanitizer
# report or broken invariant fails the run and leaves the input in the scratch directory.
set -euo pipefail

build_dir=${1:?usage: run-all.sh <build-dir> [seconds-per-target] [targets-at-once] [target...]}
seconds=${2:-20}
parallel=${3:-3}
shift $(( $# < 3 ? $# : 3 ))
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tandemora-fuzz.XXXXXX")

targets=(
  HostMigrationSnapshotDecodeFuzz
  HostMigrationDeltaDecodeFuzz
  HostMigrationDecompressFuzz
  HostMigrationApplyDeltaFuzz
  HostMigrationLoadObjectFuzz
  SteamLobbyReadFuzz
  EOSIdFuzz
  NetDriverEOSAddressFuzz
  HostMigrationChunkAssemblyFuzz
  HostMigrationClientRpcFuzz
  HostMigrationTravelTextFuzz
  HostMigrationMemberKeysFuzz
  TandemoraEOSLobbyReadFuzz
  TandemoraNetIdTextFuzz
  TandemoraCommandLineFuzz
  ConfigValueImportFuzz
  HostMigrationAdapterTextFuzz
  NetIdReplFuzz
  SteamAdapterLobbyTextFuzz
  TandemoraBridgeLobbyFuzz
  SteamLobbyFilterFuzz
  ExampleRemoteCommandFileFuzz
  NetLinkMessageFuzz
)
if [[ $# -gt 0 ]]; then
  targets=("$@")
fi

# One target: its own scratch, libFuzzer's per-input leak check on (the default), its log kept.
run_one() {
  local target=$1 binary="$build_dir/Fuzz/$1"
  if [[ ! -x "$binary" ]]; then
    echo "missing $binary (configure with the fuzz preset and build it)" >"$scratch/$target.failed"
    return 0
  fi
  mkdir -p "$scratch/$target/new" "$scratch/$target/artifacts"
  if ! "$binary" "$scratch/$target/new" "$here/corpus/$target" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$scratch/$target/artifacts/" -print_final_stats=1 >"$scratch/$target/log" 2>&1; then
    echo "FINDING in $target; log and input under $scratch/$target" >"$scratch/$target.failed"
  elif grep -q "disabled leak detection" "$scratch/$target/log"; then
    # An input left memory in global state, so libFuzzer stopped checking each input for leaks.
    echo "LEAK CHECK OFF in $target: an input keeps allocations past its run; log under $scratch/$target" >"$scratch/$target.failed"
  fi
}

echo "== ${#targets[@]} targets, ${seconds}s each, ${parallel} at a time (load average $(cut -d' ' -f1-3 /proc/loadavg))"
running=0
for target in "${targets[@]}"; do
  run_one "$target" &
  running=$((running + 1))
  if [[ $running -ge $parallel ]]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

stat() { grep -m1 "^stat::$2:" "$scratch/$1/log" 2>/dev/null | awk '{print $2}'; }
failed=0
printf '%-34s %14s %12s %12s\n' "target" "executions" "inputs/s" "peak MB"
for target in "${targets[@]}"; do
  if [[ -f "$scratch/$target.failed" ]]; then
    failed=1
    printf '%-34s %s\n' "$target" "FAILED"
    continue
  fi
  printf '%-34s %14s %12s %12s\n' "$target" "$(stat "$target" number_of_executed_units)" \
    "$(stat "$target" average_exec_per_sec)" "$(stat "$target" peak_rss_mb)"
done
echo "load average after the run: $(cut -d' ' -f1-3 /proc/loadavg)"

for target in "${targets[@]}"; do
  if [[ -f "$scratch/$target.failed" ]]; then
    cat "$scratch/$target.failed" >&2
    [[ -f "$scratch/$target/log" ]] && tail -n 40 "$scratch/$target/log" >&2
  fi
done
if [[ $failed -eq 0 ]]; then
  rm -rf "$scratch"
fi
exit $failed
