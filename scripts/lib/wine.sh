# Wine for the test scripts (sourced; the working folder is the repository's root). One prefix
# per test run, made by the first step that needs it and shared by every later one; the 32-bit
# loader where this machine can run it.
#   wine_architectures      the builds Wine runs here: "32 64", or "64" with the reason for
#                           leaving 32 out in wine_32bit_reason
#   wine_prefix_ready       makes the prefix unless this run has one already
#   wine_run <32|64> program [args...]    runs a Windows program under a time-out
#   wine_stop               stops the prefix's Wine server
#   windows_path <path>     the path as Windows programs see it (Z:\...)
# BRANTIS_WINEPREFIX names the prefix (default build-wine/prefix); scripts/run-tests.sh
# removes it at its start, so that each run makes exactly one.

export WINEPREFIX=${BRANTIS_WINEPREFIX:-$PWD/build-wine/prefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=" # no Mono or Gecko installer prompts
wine_loader_32=/usr/lib/wine/wine
wine_loader_64=/usr/lib/wine/wine64
wine_server=/usr/lib/wine/wineserver
wine_timeout=${BRANTIS_WINE_TIMEOUT:-180} # seconds for any one Wine run

# BRANTIS_WINE_ARCHITECTURES="32 64" skips the detection (to try the 32-bit path by hand).
wine_32bit_reason=
if [ -n "${BRANTIS_WINE_ARCHITECTURES:-}" ]; then
    wine_architectures=$BRANTIS_WINE_ARCHITECTURES
elif ! wine_32bit_reason=$("$(dirname "${BASH_SOURCE[0]}")/kernel-runs-32bit.sh"); then
    wine_architectures=64
elif [ ! -x "$wine_loader_32" ]; then
    wine_32bit_reason="wine32 is not installed (scripts/install-deps.sh --with-windows installs it)"
    wine_architectures=64
elif ! wine_32bit_reason=$("$wine_loader_32" --version 2>&1); then
    wine_32bit_reason="the 32-bit Wine loader does not start: $wine_32bit_reason"
    wine_architectures=64
else
    wine_32bit_reason=
    wine_architectures="32 64"
fi

wine_loader() { # wine_loader <32|64>
    if [ "$1" = 32 ]; then echo "$wine_loader_32"; else echo "$wine_loader_64"; fi
}

wine_run() {
    local loader
    loader=$(wine_loader "$1")
    shift
    timeout -k 10 "$wine_timeout" "$loader" "$@"
}

# The 64-bit loader makes the prefix; with wine32 installed it is a WoW64 prefix in which the
# 32-bit programs run too.
wine_prefix_ready() {
    [ -f "$WINEPREFIX/system.reg" ] && return 0
    mkdir -p "$(dirname "$WINEPREFIX")"
    local log=$WINEPREFIX.log
    echo "making the Wine prefix $WINEPREFIX"
    if ! wine_run 64 wineboot -i >"$log" 2>&1; then
        cat "$log"
        return 1
    fi
}

wine_stop() { timeout 30 "$wine_server" -k >/dev/null 2>&1 || true; }

windows_path() { printf 'Z:%s' "${1//\//\\}"; }
