#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a short, bounded time over its committed seed corpus.
# Usage: Fuzz/run-all.sh <build-dir> [seconds-per-target]
# New inputs go to a scratch directory, never into the committed corpus; a crash, leak, sanitizer
# report or broken invariant fails the run and leaves the input in the scratch directory.
set -euo pipefail

build_dir=${1:?usage: run-all.sh <build-dir> [seconds-per-target]}
seconds=${2:-20}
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
)

failed=0
for target in "${targets[@]}"; do
  binary="$build_dir/Fuzz/$target"
  if [[ ! -x "$binary" ]]; then
    echo "missing $binary (configure with the fuzz preset and build it)" >&2
    failed=1
    continue
  fi
  mkdir -p "$scratch/$target/new" "$scratch/$target/artifacts"
  echo "== $target (${seconds}s)"
  if ! "$binary" "$scratch/$target/new" "$here/corpus/$target" \
      -max_total_time="$seconds" -runs=2000000 -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$scratch/$target/artifacts/" -print_final_stats=1 >"$scratch/$target/log" 2>&1; then
    echo "FINDING in $target; log and input under $scratch/$target" >&2
    tail -n 40 "$scratch/$target/log" >&2
    failed=1
  else
    grep -E "stat::number_of_executed_units|Done" "$scratch/$target/log" | tail -n 2 || true
  fi
done

if [[ $failed -eq 0 ]]; then
  rm -rf "$scratch"
fi
exit $failed
