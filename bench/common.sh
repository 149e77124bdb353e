# Shared by the benchmark scripts: source it after setting `root`.
#
#   bench_need PROGRAM:PACKAGE ...   installs the Debian packages of the programs that are
#                                    missing (a program given as an absolute path is looked
#                                    for at that path only)
#   bench_build TARGET ...           builds the targets optimised, without sanitizers, in
#                                    $NIMBUS_BENCH_BUILD (default build/bench); sets `build`

bench_need() {
  local missing=() pair program package
  for pair in "$@"; do
    program="${pair%%:*}"
    package="${pair#*:}"
    if [[ "$program" == /* ]]; then
      [ -x "$program" ] || missing+=("$package")
    else
      command -v "$program" >/dev/null || missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

bench_build() {
  build="${NIMBUS_BENCH_BUILD:-$root/build/bench}"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNIMBUS_SANITIZE=OFF \
    -DNIMBUS_BUILD_TESTS=OFF -DNIMBUS_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" -j "$(nproc)" --target "$@" >/dev/null
}
