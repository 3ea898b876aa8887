#!/bin/sh
# The conformance runner's own checks over a fixture of fake tests: a run
# that matches its expectations passes; an unexpected failure, a listed
# test that passes and a directory line no failing test needs each fail it;
# a missing suite is skipped with the skip code. A slice runs each
# directory's first test and every Nth after it, and judges only the
# expectations whose tests all ran.
# usage: runner_check.sh RUNNER FIXTURE_DIR
runner=$1
fixture=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0

# expect NAME CODE PATTERN [expectation lines...]; the runner also gets $extra.
extra=
expect() {
  name=$1; code=$2; pattern=$3; shift 3
  printf '%s\n' "$@" > "$scratch/$name.txt"
  "$runner" --root "$fixture" --expectations "$scratch/$name.txt" --jobs 2 $extra test > "$scratch/$name.out" 2>&1
  got=$?
  if [ "$got" != "$code" ] || ! grep -q -- "$pattern" "$scratch/$name.out"; then
    echo "FAIL $name: exit $got (want $code), output:"
    cat "$scratch/$name.out"
    status=1
  else
    echo "ok   $name"
  fi
}

listed='test/fail/assertion.js  open defect: fixture'
async='test/fail/async-failure.js  open defect: fixture'
dir='test/fail/listed-dir/  open defect: fixture'

expect matches 0 'test/pass .* 7 / 7' "$listed" "$async" "$dir"
expect unexpected_failure 1 'unexpected failure: test/fail/assertion.js' "$async" "$dir"
expect stale_test 1 'stale expectation (line 4): test/pass/plain.js' "$listed" "$async" "$dir" \
  'test/pass/plain.js  open defect: fixture'
expect stale_directory 1 'stale expectation (line 4): test/pass/' "$listed" "$async" "$dir" \
  'test/pass/  open defect: fixture'
expect skipped_test_listed 1 'stale expectation (line 4): test/skip/module.js' "$listed" "$async" "$dir" \
  'test/skip/module.js  open defect: fixture'

extra='--slice 2'
expect slice_matches 0 'a slice: 7 of 12 tests' "$listed" "$async" "$dir"
expect slice_pass_count 0 'test/pass .* 4 / 4' "$listed" "$async" "$dir"
expect slice_unexpected_failure 1 'unexpected failure: test/fail/assertion.js' "$async" "$dir"
expect slice_stale_test_that_ran 1 'stale expectation (line 4): test/pass/plain.js' "$listed" "$async" "$dir" \
  'test/pass/plain.js  open defect: fixture'
expect slice_entry_not_run 0 'a slice: 7 of 12' "$listed" "$async" "$dir" 'test/pass/host.js  open defect: fixture'
extra=

"$runner" --root "$scratch/absent" > "$scratch/absent.out" 2>&1
got=$?
if [ "$got" != 77 ] || [ "$(wc -l < "$scratch/absent.out")" != 1 ]; then
  echo "FAIL absent suite: exit $got (want 77), output:"; cat "$scratch/absent.out"; status=1
else
  echo "ok   absent_suite"
fi
exit $status
