# Shared by the Windows checks: where the builds are, and wine with WGL on a virtual X display.
# Sourced, not run. A caller that runs several checks calls quarn_wine_start once; a check run on its own
# starts (and stops) its own.

QUARN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
QUARN_LINUX_BUILD=${QUARN_LINUX_BUILD:-$QUARN_ROOT/build/linux}
QUARN_WINDOWS_BUILD=${QUARN_WINDOWS_BUILD:-$QUARN_ROOT/build/windows}
QUARN_LINUX_HOST=$QUARN_LINUX_BUILD/tools/host/quarn_host
QUARN_WINDOWS_HOST=$QUARN_WINDOWS_BUILD/tools/host/quarn_host.exe

export WINEPREFIX=${WINEPREFIX:-$QUARN_WINDOWS_BUILD/wineprefix}
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

_quarn_xvfb_pid=""
_quarn_owns_session=""

quarn_wine_start() {
    if [ -n "${QUARN_WINE_DISPLAY:-}" ]; then return 0; fi
    local fd_file
    fd_file=$(mktemp)
    # -displayfd: the server picks a free display number and writes it when ready.
    Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$fd_file" 2>/dev/null &
    _quarn_xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$fd_file" ] && break
        sleep 0.1
    done
    if [ ! -s "$fd_file" ]; then
        echo "Xvfb did not start" >&2
        kill "$_quarn_xvfb_pid" 2>/dev/null || true
        return 1
    fi
    export QUARN_WINE_DISPLAY=":$(tr -d '[:space:]' <"$fd_file")"
    rm -f "$fd_file"
    _quarn_owns_session=1
    local start=$SECONDS
    mkdir -p "$WINEPREFIX"
    # Keeps one wine server for all runs of this session instead of one per run.
    DISPLAY=$QUARN_WINE_DISPLAY wineserver -p 60
    DISPLAY=$QUARN_WINE_DISPLAY wine cmd /c exit >/dev/null 2>&1 || true
    echo "wine prefix ready in $((SECONDS - start)) s ($WINEPREFIX)" >&2
}

quarn_wine_stop() {
    if [ -z "$_quarn_owns_session" ]; then return 0; fi
    wineserver -k 2>/dev/null || true
    if [ -n "$_quarn_xvfb_pid" ]; then kill "$_quarn_xvfb_pid" 2>/dev/null || true; fi
    wait "$_quarn_xvfb_pid" 2>/dev/null || true
    _quarn_xvfb_pid=""
    _quarn_owns_session=""
    unset QUARN_WINE_DISPLAY
}

quarn_wine() {
    DISPLAY=$QUARN_WINE_DISPLAY wine "$@"
}

quarn_need() {
    for file in "$@"; do
        if [ ! -e "$file" ]; then
            echo "missing $file: build the linux and windows presets first" >&2
            exit 1
        fi
    done
}
