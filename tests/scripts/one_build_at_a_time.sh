#!/usr/bin/env bash
# scripts/test and scripts/run at once in one tree: the second waits for the first's build, saying
# so, both succeed, and the program is started only from the whole build; no build runs while
# scripts/test's tests do. A throwaway tree with the project's scripts: its one target, "qem-ovik2",
# is a script whose link writes a broken program, waits until this test lets it go on, then writes
# the whole one; its one test waits likewise; so nothing depends on speed.
# Usage: one_build_at_a_time.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
children=()
cleanup() {
    for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    for f in "$work"/*.out "$work/tree/links"; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done >&2
    exit 1
}
# Waits (at most 60 s, however slow the machine) until the command succeeds.
wait_for() {
    local i
    for ((i = 0; i < 1200; i++)); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

tree=$work/tree
mkdir -p "$tree/scripts"
cp "$source_dir"/scripts/{setup.sh,run,test} "$tree/scripts/"
cat >"$tree/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(one_build_at_a_time NONE)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bin/qem-ovik2
    COMMAND sh ${CMAKE_SOURCE_DIR}/link.sh ${CMAKE_BINARY_DIR}/bin/qem-ovik2
    DEPENDS ${CMAKE_SOURCE_DIR}/program.txt)
add_custom_target(qem-ovik2 ALL DEPENDS ${CMAKE_BINARY_DIR}/bin/qem-ovik2)
enable_testing()
add_test(NAME reads-the-program COMMAND sh ${CMAKE_SOURCE_DIR}/reads.sh)
EOF
# The tree's one test: once told to, it holds the tests running until this test lets it go on.
cat >"$tree/reads.sh" <<'EOF'
cd "$(dirname "$0")"
[ -e hold-tests ] || exit 0
touch tests-running
while [ ! -e tests-go-on ] && [ -e reads.sh ]; do sleep 0.05; done
EOF
cat >"$tree/link.sh" <<'EOF'
set -e
echo begin >>"$(dirname "$0")/links"
mkdir -p "$(dirname "$1")"
printf '#!/bin/sh\necho half-linked\nexit 99\n' >"$1"
chmod +x "$1"
while [ ! -e "$(dirname "$0")/go-on" ]; do sleep 0.05; done
printf '#!/bin/sh\necho "whole program: $*"\n' >"$1"
echo end >>"$(dirname "$0")/links"
EOF
echo 1 >"$tree/program.txt"
# The compiler cache's arguments would have every start configure anew.
unset CMAKE_EXTRA_ARGS

# The first: the whole build and the tests, held inside the link.
bash "$tree/scripts/test" >"$work/test.out" 2>&1 &
test_pid=$!
children+=("$test_pid")
wait_for grep -q begin "$tree/links" 2>/dev/null || fail "the first build did not start"

# The second, in the same tree: it waits, says so, and starts nothing.
bash "$tree/scripts/run" qem-ovik2 --no-gui >"$work/run.out" 2>&1 &
run_pid=$!
children+=("$run_pid")
wait_for grep -q "holds $tree/build/.build-lock: waiting for it to finish" "$work/run.out" ||
    fail "scripts/run did not say that it waits"
[ "$(grep -c begin "$tree/links")" = 1 ] || fail "a second build ran in the tree"
grep -q half-linked "$work/run.out" && fail "scripts/run started the program during the link"

touch "$tree/go-on"
wait "$test_pid" || fail "scripts/test failed"
wait "$run_pid" || fail "scripts/run failed"
grep -q 'whole program: --simulate 1 --no-gui' "$work/run.out" || fail "scripts/run did not start the whole program"
grep -q half-linked "$work/run.out" && fail "scripts/run started the half-linked program"

# While tests use the build (a shared hold, as scripts/test's), a build waits for them.
exec {hold}>>"$tree/build/.build-lock"
flock -s "$hold"
echo 2 >"$tree/program.txt"
bash "$tree/scripts/run" qem-ovik2 >"$work/rebuild.out" 2>&1 {hold}>&- &
rebuild_pid=$!
children+=("$rebuild_pid")
wait_for grep -q "waiting for it to finish" "$work/rebuild.out" || fail "a build under running tests did not wait"
[ "$(grep -c begin "$tree/links")" = 1 ] || fail "a build ran under the tests"
exec {hold}>&-
wait "$rebuild_pid" || fail "the start after the tests failed"
grep -q 'whole program: --simulate 1' "$work/rebuild.out" || fail "the rebuilt program did not start"

# scripts/test holds the build while its own tests run: a build started meanwhile waits for them. Its
# wait for the lock is printed apart from its build time.
touch "$tree/hold-tests"
exec {hold}>>"$tree/build/.build-lock"
flock -s "$hold"
bash "$tree/scripts/test" >"$work/tests.out" 2>&1 {hold}>&- &
tests_pid=$!
children+=("$tests_pid")
wait_for grep -q "waiting for it to finish" "$work/tests.out" || fail "scripts/test did not wait for the lock"
# Held at least 2 s past the start of its wait.
sleep 2
exec {hold}>&-
wait_for test -e "$tree/tests-running" || fail "scripts/test's tests did not start"
waited=$(sed -n 's/^Build time: [0-9]* s (besides \([0-9]*\) s waiting for another build or test run of this tree)$/\1/p' \
    "$work/tests.out")
[ -n "$waited" ] || fail "scripts/test did not print its build time and its wait apart"
((waited >= 2)) || fail "scripts/test counted $waited s of waiting, the lock was held for 2 s"
echo 3 >"$tree/program.txt"
bash "$tree/scripts/run" qem-ovik2 >"$work/under-tests.out" 2>&1 &
under_pid=$!
children+=("$under_pid")
wait_for grep -q -e "waiting for it to finish" -e "whole program" "$work/under-tests.out" ||
    fail "scripts/run under running tests neither waited nor started"
grep -q "waiting for it to finish" "$work/under-tests.out" || fail "scripts/run rebuilt the program under running tests"
[ "$(grep -c begin "$tree/links")" = 2 ] || fail "a build ran under scripts/test's tests"
touch "$tree/tests-go-on"
wait "$tests_pid" || fail "scripts/test failed"
wait "$under_pid" || fail "the start after scripts/test's tests failed"
[ "$(grep -c begin "$tree/links")" = 3 ] || fail "the program was not rebuilt after the tests"
grep -q 'whole program: --simulate 1' "$work/under-tests.out" || fail "the program rebuilt after the tests did not start"
echo "one build at a time: the second waited, both succeeded"
