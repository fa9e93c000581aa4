#!/usr/bin/env bash
# Installs what Velmora needs, builds it and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
# Includes between the folders of src/ point down only.
python3 "$root/scripts/check-includes.py"
"$root/scripts/build.sh"
build=${VELMORA_BUILD_DIR:-$root/build}
export QT_QPA_PLATFORM=offscreen
(cd "$build" && ctest --output-on-failure --parallel "$(nproc)" "$@")

# The readers' libFuzzer targets need clang: a second build tree runs each
# for a short while (skipped when clang is not there).
if [ $# -eq 0 ] && command -v clang++ >/dev/null 2>&1; then
  fuzz=${VELMORA_FUZZ_BUILD_DIR:-$build-fuzz}
  cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  targets=$(cd "$fuzz" && ctest -N -L fuzz | sed -n 's/^ *Test *#[0-9]*: \(fuzz_[A-Za-z]*\)_short$/\1/p')
  if [ -n "$targets" ]; then
    # shellcheck disable=SC2086
    cmake --build "$fuzz" --parallel "$(nproc)" --target $targets
    (cd "$fuzz" && ctest --output-on-failure --parallel "$(nproc)" -L fuzz)
  fi
fi
