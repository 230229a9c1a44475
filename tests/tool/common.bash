# Shared by the tool tests: run as `bash test.sh <quarn_host> <plugin>` (ctest passes the built ones).
# Sourced, not run.
set -euo pipefail
host=$1
plugin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

pass() {
    echo "ok   $*"
}

finish() {
    [ "$failures" -eq 0 ]
}

# Field of the first video stream, e.g. `probe file.mp4 width`.
probe() {
    ffprobe -v error -select_streams v:0 -show_entries "stream=$2" -of default=noprint_wrappers=1:nokey=1 "$1"
}

# Files a render may leave behind under a temporary name.
leftovers() {
    find "$1" -name '.*partial*' | wc -l
}
