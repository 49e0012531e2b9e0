#!/usr/bin/env bash
# A run of the demo by hand, on a real X server: Xvfb with a window manager, zafiro-host on
# the xcb platform, driven with xdotool through the keys and buttons a person uses. It lists
# the employees, presses Accept, follows the information window, the hand-over message, the
# progress tab (and its "Actualizar"), the closing message, "&Errores" and the report preview,
# and takes a picture of the screen at each step.
# Usage: launcher/corrida-xvfb.sh [build folder] [picture folder]
#   The pictures go to the picture folder (by default build/corrida-xvfb); the demo database
#   lives in a scratch settings folder. ZAFIRO_CORRIDA_DOCS=1 also copies the chosen ones
#   to docs/img (corrida-avance.png, info-proceso.png, corrida-fin.png).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
OUT="${2:-$BUILD/corrida-xvfb}"
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"

as_root() {
    if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}
PACKAGES=(xvfb xdotool imagemagick openbox x11-utils)
missing=()
for p in "${PACKAGES[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "corrida-xvfb: installing ${missing[*]}" >&2
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# A display number nobody holds.
NUM=""
for n in $(seq 91 120); do
    if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then NUM=$n; break; fi
done
[[ -n "$NUM" ]] || { echo "corrida-xvfb: no free display number" >&2; exit 2; }
export DISPLAY=":$NUM"

HOME_DEMO="$(mktemp -d)"
PIDS=()
cleanup() {
    local p
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
    rm -rf "$HOME_DEMO"
}
trap cleanup EXIT

Xvfb "$DISPLAY" -screen 0 1366x768x24 -nolisten tcp >"$OUT/xvfb.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "corrida-xvfb: Xvfb did not start (see $OUT/xvfb.log)" >&2; exit 2; }
openbox >"$OUT/openbox.log" 2>&1 &
PIDS+=($!)
sleep 1

# A demo larger than the first-use one (300 employees), so that the run lasts long enough to
# be watched: the database and its password file where zafiro-host --demo looks for them.
EMPLEADOS="${ZAFIRO_CORRIDA_EMPLEADOS:-2500}"
siembra=$("$BUILD/bin/zafiro-appserver" seed-demo --db "$HOME_DEMO/demo.db" --employees "$EMPLEADOS")
clave=$(sed -n 's/^ *Clave de los usuarios (se muestra solo esta vez): //p' <<<"$siembra")
[[ -n "$clave" ]] || { echo "corrida-xvfb: seed-demo gave no password" >&2; exit 2; }
(umask 077 && printf '%s\n' "$clave" >"$HOME_DEMO/demo.clave")
unset clave siembra

ZAFIRO_HOME="$HOME_DEMO" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 "$BUILD/bin/zafiro-host" --demo >"$OUT/host.log" 2>&1 &
HOST=$!
PIDS+=($HOST)

# The id of the first visible window whose name matches $1 and is not among the ids in
# $2, waiting up to $3 seconds (default 60).
ventana() {
    local nombre="$1" excepto="${2:-}" limite="${3:-60}" w
    local fin=$((SECONDS + limite))
    while ((SECONDS < fin)); do
        for w in $(xdotool search --onlyvisible --name "$nombre" 2>/dev/null); do
            [[ " $excepto " == *" $w "* ]] || { echo "$w"; return 0; }
        done
        kill -0 "$HOST" 2>/dev/null || { echo "corrida-xvfb: zafiro-host ended (see $OUT/host.log)" >&2; exit 1; }
        sleep 0.05
    done
    echo "corrida-xvfb: no window \"$nombre\" after ${limite}s" >&2
    import -window root "$OUT/fallo.png" || true
    exit 1
}
# Waits until window $1 is no longer shown.
cerrada() {
    local fin=$((SECONDS + ${2:-60}))
    while ((SECONDS < fin)); do
        xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1" || return 0
        sleep 0.05
    done
    echo "corrida-xvfb: window $1 still shown" >&2
    exit 1
}
foto() { # the whole screen, as a person sees it
    import -window root "$OUT/$1"
    echo "corrida-xvfb: $OUT/$1"
}
teclas() { # keys typed into window $1
    local w="$1"
    shift
    xdotool windowactivate --sync "$w" >/dev/null 2>&1 || xdotool windowfocus --sync "$w"
    xdotool key --clearmodifiers "$@"
}
# A click at ($2, $3) in window $1's client area.
clic() {
    xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

# The windows whose caption is the run's own: message boxes of the run.
titulo='^Preliquidación de Tiempos$'

principal=$(ventana '^GESTION ADMON')
sleep 1
foto 00-ventana.png

# "Consultar": the query-by-example dialog; its default button lists everyone.
teclas "$principal" alt+o
qbe=$(ventana '^Consulta por Ejemplo$')
sleep 0.3
foto 01-consulta.png
teclas "$qbe" Return
cerrada "$qbe"
sleep 1
foto 02-lista.png

# "Aceptar": the information window follows the walk over the list.
t_acepta=$(date +%s.%N)
teclas "$principal" alt+a
info=$(ventana '^Información del Proceso$' "" 30)
sleep 0.2
foto 03-info-proceso.png
import -window "$info" "$OUT/03-info-proceso-ventana.png" 2>/dev/null || true

# The hand-over message over the progress tab, which shows the tracker's first poll: the
# batches that ended during the walk. The message moved aside, as a person drags it, to see
# the whole tab.
entrega=$(ventana "$titulo" "" $((120 + EMPLEADOS / 50)))
t_entrega=$(date +%s.%N)
sleep 0.3
foto 04-entrega.png
xdotool windowmove "$entrega" 720 470
sleep 0.5
foto 05-avance.png

# The wait: "Actualizar" (centred under the gauge) asks the server at once instead of at
# the tracker's next 10-second poll; a picture after each.
teclas "$entrega" Return
cerrada "$entrega"
read -r ancho < <(xdotool getwindowgeometry "$principal" | awk '/Geometry/ { split($2, g, "x"); print g[1] }')
i=0
fin=""
while :; do
    i=$((i + 1))
    fin=$(xdotool search --onlyvisible --name "$titulo" 2>/dev/null | head -1 || true)
    [[ -z "$fin" ]] || break
    clic "$principal" $((ancho / 2)) 271
    sleep 1.6 # the poll's own pause is 1.3 s
    foto "$(printf '05-avance-%02d.png' "$i")"
    ((i < 200)) || { echo "corrida-xvfb: the run did not end" >&2; exit 1; }
done
sleep 0.5
foto 06-fin.png
teclas "$fin" Return
cerrada "$fin"
sleep 0.5
foto 07-despues.png

# "&Errores": the demo's first run ends with errors on purpose; the report preview.
teclas "$principal" alt+e
if vista=$(ventana '^Vista previa$' "" 30); then
    sleep 1
    foto 08-reporte.png
    teclas "$vista" alt+F4
    cerrada "$vista"
fi

teclas "$principal" alt+F4
for _ in $(seq 100); do kill -0 "$HOST" 2>/dev/null || break; sleep 0.1; done
estado=0
wait "$HOST" || estado=$?
echo "corrida-xvfb: zafiro-host ended with status $estado"

# The walk on a real X server: from Accept to the hand-over message, less the pause after
# each thread start (500 ms), per employee sent in the batches. The in-process server logs a
# line per batch with its employees, on the host's output or in the settings folder. It
# includes Accept's clearing and the ordered list, which are short against the walk.
cat "$OUT/host.log" "$HOME_DEMO"/*.log 2>/dev/null | grep -E 'batch [0-9]+ : [0-9]+ employees' \
    | awk -v a="$t_acepta" -v e="$t_entrega" '{ for (i = 1; i < NF; i++) if ($(i + 1) == "employees,") n += $i; h++ }
      END { w = e - a - 0.5 * h
            printf "corrida-xvfb: %d employees listed, Accept to hand-over %.2f s, %d thread starts (%.1f s of pauses), walk %.2f s, %.1f us an employee\n", n, e - a, h, 0.5 * h, w, (n ? w * 1e6 / n : 0) }' \
    | tee "$OUT/medicion.txt"

if [[ "${ZAFIRO_CORRIDA_DOCS:-0}" == 1 ]]; then
    mkdir -p "$ROOT/docs/img"
    cp "$OUT/03-info-proceso.png" "$ROOT/docs/img/info-proceso.png"
    cp "$OUT/05-avance.png" "$ROOT/docs/img/corrida-avance.png"
    cp "$OUT/06-fin.png" "$ROOT/docs/img/corrida-fin.png"
    echo "corrida-xvfb: docs/img/info-proceso.png corrida-avance.png corrida-fin.png"
fi
