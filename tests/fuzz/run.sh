#!/usr/bin/env bash
# Runs every fuzz harness of a build for SECONDS each (all at once, one core each), seeded from
# the examples in docs/. A crash, a leak or a sanitizer report fails the run; the input that
# caused it is kept in BUILD_DIR/fuzz/artifacts/.
#   tests/fuzz/run.sh BUILD_DIR [SECONDS]
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD_DIR=$(cd "$1" && pwd)
SECONDS_EACH=${2:-30}
FUZZ_DIR=$BUILD_DIR/fuzz
CORPUS=$FUZZ_DIR/corpus
mkdir -p "$FUZZ_DIR/artifacts"

# One seed file per line of input.
seed_lines() {
    local dir=$1 n=0 line
    mkdir -p "$dir"
    while IFS= read -r line; do
        [ -n "$line" ] || continue
        printf '%s\n' "$line" > "$dir/doc-$n"
        n=$((n + 1))
    done
}

# Run-control requests: the requests of the protocol's tables and the example session.
{ grep -o '{"cmd"[^`]*}' "$ROOT/docs/run-control.md"; sed -n 's/^peer → //p' "$ROOT/docs/run-control.md"; } \
    | seed_lines "$CORPUS/fuzz_RcRequest"
# Text-port lines: the example session and every command the page quotes.
{ sed -n '/^```/,/^```/p' "$ROOT/docs/text-remote-control.md" | grep -v '^```'
  grep -o '`[a-zA-Z][^`]*`' "$ROOT/docs/text-remote-control.md" | tr -d '`'; } \
    | seed_lines "$CORPUS/fuzz_TextPortLine"
# Run-control line framing: the requests of the protocol's page as one stream, behind the three
# bytes that set the line limit, the piece size and the line the receiver stops at.
mkdir -p "$CORPUS/fuzz_RcLineFraming"
{ printf '\377\007\000'; grep -o '{"cmd"[^`]*}' "$ROOT/docs/run-control.md"; } > "$CORPUS/fuzz_RcLineFraming/requests"
{ printf '\040\001\003'; grep -o '{"cmd"[^`]*}' "$ROOT/docs/run-control.md" | sed 's/$/\r/'; } \
    > "$CORPUS/fuzz_RcLineFraming/requests-cr"
# Simulation console: a command for each board of the harness, and the forms the page names.
mkdir -p "$CORPUS/fuzz_SimulationConsole"
printf 'offline D8:1A2B\nonline D8:1A2B\noffline 1c:7\n  online   1C:7  \nonline KIND:SERIAL\n' \
    > "$CORPUS/fuzz_SimulationConsole/commands"
# Stored documents: the examples beside the store's page, as stored values (a form byte, then the
# stored bytes): the text itself, and a whole zstd frame where the zstd tool is at hand.
seed_stored() {
    local dir=$1 file
    mkdir -p "$dir"
    shift
    for file in "$@"; do
        { printf '\000'; cat "$file"; } > "$dir/text-$(basename "$file")"
        if command -v zstd > /dev/null; then
            { printf '\002'; zstd -q -c --check "$file"; } > "$dir/whole-$(basename "$file")"
        fi
    done
}
seed_stored "$CORPUS/fuzz_StoredConfiguration" "$ROOT"/docs/examples/configuration-*.json
seed_stored "$CORPUS/fuzz_StoredCalibration" "$ROOT"/docs/examples/calibration-*.json

# What the sanitizer suite suppresses (inside Qt and other code not ours) is suppressed here too.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/tests/sanitizers/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1:suppressions=$ROOT/tests/sanitizers/ubsan.supp}
pids=()
names=()
for fuzzer in "$FUZZ_DIR"/fuzz_*; do
    [ -x "$fuzzer" ] && [ -f "$fuzzer" ] || continue
    name=$(basename "$fuzzer")
    mkdir -p "$CORPUS/$name"
    "$fuzzer" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$FUZZ_DIR/artifacts/$name-" "$CORPUS/$name" > "$FUZZ_DIR/$name.log" 2>&1 &
    pids+=($!)
    names+=("$name")
done
[ ${#pids[@]} -gt 0 ] || { echo "no fuzz harness in $FUZZ_DIR"; exit 1; }
failed=0
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        echo "fuzz ${names[$i]}: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$FUZZ_DIR/${names[$i]}.log" | grep -o '[0-9]*$') inputs, no finding"
    else
        echo "fuzz ${names[$i]}: FAILED (log $FUZZ_DIR/${names[$i]}.log)"
        tail -40 "$FUZZ_DIR/${names[$i]}.log"
        failed=1
    fi
done
exit $failed
