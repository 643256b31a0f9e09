#!/usr/bin/env bash
# tests/fuzz/run.sh run on its own (no sanitizer options exported) gives each harness the
# project's suppression files, as scripts/sanitize does: a stand-in harness fails without them.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/fuzz"
cat > "$WORK/fuzz/fuzz_Options" <<HARNESS
#!/usr/bin/env bash
echo "UBSAN_OPTIONS=\$UBSAN_OPTIONS"
echo "LSAN_OPTIONS=\${LSAN_OPTIONS-}"
[[ ":\$UBSAN_OPTIONS:" == *":suppressions=$ROOT/tests/sanitizers/ubsan.supp:"* ]] || exit 1
[[ ":\${LSAN_OPTIONS-}:" == *":suppressions=$ROOT/tests/sanitizers/lsan.supp:"* ]] || exit 1
echo "stat::number_of_executed_units: 1"
HARNESS
chmod +x "$WORK/fuzz/fuzz_Options"
env -u UBSAN_OPTIONS -u LSAN_OPTIONS -u ASAN_OPTIONS bash "$ROOT/tests/fuzz/run.sh" "$WORK" 1
