# Sourced by the http benchmarks, from the top of the checkout: builds kavor-get in build-bench/
# (Release) as $get, makes the scratch directory $work, and removes it at exit after stopping
# the server whose PID the script puts in $server_pid. median prints the median of the numbers
# it reads, one a line.

build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVOR_BUILD_BENCH=ON \
    -DKAVOR_BUILD_TESTS=OFF -DKAVOR_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target kavor-get >/dev/null
get="$PWD/$build/src/http/kavor-get"

work=$(mktemp -d)
server_pid=
cleanup() {
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
