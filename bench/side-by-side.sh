#!/usr/bin/env bash
# Runs Pelmox and bare programs of our own that do the same job (bench/Bare/) at the same moment
# and prints Pelmox's figures beside theirs with the ratios, window by window and as medians. A
# busy machine slows both sides of a ratio alike; the load is printed with every scenario.
#
#   bench/side-by-side.sh [-b BUILD] [-p PELMOX] [-n WINDOWS] [-w SECONDS] [-u WARMUP]
#                         [-d "DISPLAYS"] [-r ROOT] [-t] [SCENARIO...]
#
# Scenarios (all by default):
#   tick       CPU per extra tick: Pelmox idle at 2 s against 30 s polling, beside a one-thread
#              tray (a timer reads a file and sets the tooltip), a two-thread one (a worker
#              waits with a deadline, reads, posts to the GUI thread) and a three-thread one (the
#              same, and a store thread inserts each reading into an SQLite file), each at both
#              cadences
#   idle       the idle minute at 30 s polling among 500 processes: Pelmox's CPU and thread
#              wakes (times a thread slept and was woken; "runs" adds returns after preemption)
#              beside a bare scanner listing /proc and reading every stat every 10 s, and a bare
#              two-thread tray at 30 s
#   popover    the popover open and still, beside a window animating an area of the power-flow
#              diagram's size at 60 Hz; and with reduce motion on
#   dashboard  the dashboard open and still in each hero layout (charger only, flowchart, device
#              list), beside a 60 Hz window of the hero canvas's size; and with reduce motion on,
#              beside a bare dashboard at rest (at each 2 s reading it sets a row of figures and
#              repaints a hero area and two live charts of the dashboard's sizes)
#   mcp        MCP ping round trips at 1 and 32 clients beside a one-thread epoll server
#              (mcp_transport_bench), and each server thread's CPU time a request
#
# Options: -b the release build with benchmarks (default build/release); -p the Pelmox program
# (default BUILD/src/App/Pelmox); -n windows measured (5) of -w seconds each (60) after -u
# seconds of warm-up (30; the idle scenario takes at least 120); -d four free X display numbers
# ("16 17 18 19"); -r a short folder for the homes (default /tmp/sbs.PID); -t prints each
# process's threads too.
#
# Needs Xvfb, trayer, xdotool, dbus-run-session, and root for the pid namespaces that give every
# process its own /proc (without root the processes share the machine's). Each process gets its
# own home and runtime folder. Not part of the tests: run it by hand on a release build.

set -euo pipefail

build=build/release
pelmox=""
windows=5
window=60
warmup=30
displays=(16 17 18 19)
root=""
threads=0
while getopts "b:p:n:w:u:d:r:th" option; do
    case $option in
    b) build=$OPTARG ;;
    p) pelmox=$OPTARG ;;
    n) windows=$OPTARG ;;
    w) window=$OPTARG ;;
    u) warmup=$OPTARG ;;
    d) read -r -a displays <<<"$OPTARG" ;;
    r) root=$OPTARG ;;
    t) threads=1 ;;
    *) sed -n '2,/^$/p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
scenarios=("$@")
[[ ${#scenarios[@]} -gt 0 ]] || scenarios=(tick idle popover dashboard mcp)
pelmox=$(realpath "${pelmox:-$build/src/App/Pelmox}")
bench=$(realpath "$build/bench")
root=${root:-/tmp/sbs.$$}
for program in "$pelmox" "$bench/bare_tray" "$bench/bare_animation" "$bench/bare_dashboard" "$bench/bare_proc_scan" \
    "$bench/thread_sampler"; do
    [[ -x $program ]] || { echo "side-by-side: $program is missing (build with -DPELMOX_BUILD_BENCHMARKS=ON)" >&2; exit 2; }
done
namespaces=0
[[ $(id -u) -eq 0 ]] && namespaces=1

started=()   # pids this script started, ended in reverse order
cleanup() {
    local index
    for ((index = ${#started[@]} - 1; index >= 0; index--)); do
        kill "${started[index]}" 2>/dev/null || true
    done
    sleep 1
    for ((index = ${#started[@]} - 1; index >= 0; index--)); do
        kill -9 "${started[index]}" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -p "$root"

say() { printf '%s\n' "$*"; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

# --- Displays: each an Xvfb with a tray.
start_display() {
    local number=$1
    if [[ -e /tmp/.X11-unix/X$number ]]; then
        echo "side-by-side: display :$number is in use; pick others with -d" >&2
        exit 2
    fi
    Xvfb ":$number" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
    started+=($!)
    local waited
    for ((waited = 0; waited < 100; waited++)); do
        [[ -e /tmp/.X11-unix/X$number ]] && break
        sleep 0.1
    done
    DISPLAY=":$number" trayer --edge top --align right >/dev/null 2>&1 &
    started+=($!)
    sleep 1
}

# Ends what was started since `mark` (a count of `started`), newest first.
end_from() {
    local mark=$1 index
    for ((index = ${#started[@]} - 1; index >= mark; index--)); do
        kill "${started[index]}" 2>/dev/null || true
    done
    sleep 1
    for ((index = ${#started[@]} - 1; index >= mark; index--)); do
        kill -9 "${started[index]}" 2>/dev/null || true
        wait "${started[index]}" 2>/dev/null || true
    done
    started=("${started[@]:0:mark}")
}

# --- Homes.
# new_home NAME [SETTINGS_JSON_FIELDS] [MACHINE_JSON]: a fresh home with Pelmox's onboarding done,
# the welcome shown for this boot, and the given settings fields and simulated machine.
new_home() {
    local home=$root/$1 fields=${2:-} machine=${3:-}
    rm -rf "$home"
    mkdir -p "$home/cfg/Pelmox" "$home/data" "$home/state" "$home/run"
    chmod 700 "$home/run"
    printf '{"PelmoxSettings":"%s","PelmoxLastWelcomeBootToken":%s}\n' \
        "$(printf '%s' "{\"hasCompletedOnboarding\":true${fields:+,$fields}}" | sed 's/"/\\"/g')" \
        "$(awk '/^btime/ {print $2}' /proc/stat)" >"$home/cfg/Pelmox/defaults.json"
    if [[ -n $machine ]]; then
        mkdir -p "$home/run/pelmox-sim"
        printf '%s\n' "$machine" >"$home/run/pelmox-sim/machine.json"
    fi
    printf '%s' "$home"
}

# --- Processes.
# launch DISPLAY HOME PROCESSES [NAME=VALUE...] -- PROGRAM [ARGUMENTS...]: runs the program in
# its own pid namespace holding PROCESSES sleeping processes besides it, on the display, with the
# home, a D-Bus session and the given environment; sets `launched` to the program's pid as the
# machine sees it.
launch() {
    local display=$1 home=$2 processes=$3
    shift 3
    local environment=("HOME=$home" "XDG_CONFIG_HOME=$home/cfg" "XDG_DATA_HOME=$home/data"
        "XDG_STATE_HOME=$home/state" "XDG_RUNTIME_DIR=$home/run" "DISPLAY=:$display" "PATH=/usr/bin:/bin")
    while [[ $1 != -- ]]; do
        environment+=("$1")
        shift
    done
    shift
    local program=$1 pid
    local body='n=$1; shift; for ((i = 0; i < n; i++)); do sleep 1000000 & done; exec dbus-run-session -- "$@"'
    if ((namespaces)); then
        unshare --pid --fork --mount-proc --kill-child bash -c "$body" _ "$processes" \
            env -i "${environment[@]}" "$@" >"$home/output.txt" 2>&1 &
    else
        bash -c "$body" _ 0 env -i "${environment[@]}" "$@" >"$home/output.txt" 2>&1 &
    fi
    pid=$!
    started+=("$pid")
    launched=$(find_descendant "$pid" "$(realpath "$program")")
}

# find_descendant PID EXECUTABLE: the pid of the process below PID running EXECUTABLE.
find_descendant() {
    local top=$1 executable=$2 waited candidate
    for ((waited = 0; waited < 200; waited++)); do
        local queue=("$top")
        while [[ ${#queue[@]} -gt 0 ]]; do
            candidate=${queue[0]}
            queue=("${queue[@]:1}")
            if [[ $(readlink "/proc/$candidate/exe" 2>/dev/null) == "$executable" ]]; then
                printf '%s' "$candidate"
                return
            fi
            queue+=($(cat "/proc/$candidate/task/"*/children 2>/dev/null))
        done
        sleep 0.1
    done
    echo "side-by-side: $executable did not start" >&2
    exit 1
}

# Clicks Pelmox's tray icon on DISPLAY (one Pelmox a display).
click_tray_icon() {
    local display=$1 window geometry
    for window in $(DISPLAY=:$display xdotool search --class Pelmox 2>/dev/null); do
        geometry=$(DISPLAY=:$display xdotool getwindowgeometry "$window" 2>/dev/null | awk '/Geometry/ {print $2}')
        if [[ $geometry == 22x* || $geometry == 24x* ]]; then
            DISPLAY=:$display xdotool mousemove --window "$window" 10 10 click 1
            return
        fi
    done
    echo "side-by-side: no Pelmox tray icon on :$display" >&2
}

# measure LABEL=PID...: the sampler's lines for every window after the warm-up.
measure() {
    local flag=()
    ((threads)) && flag=(--threads)
    "$bench/thread_sampler" "${flag[@]}" "$window" "$windows" "$@"
}

# Medians and ratios from the sampler's lines (stdin). `formula` is an awk expression over the
# per-window values v["LABEL cpu"] and v["LABEL wakes"]; each named quantity is printed per window
# and as the median of the windows.
summarise() {
    awk -v window="$window" -v names="$1" -v formulas="$2" -v threads="$threads" '
        function median(list, n,   i, j, t, a) {
            for (i = 1; i <= n; i++) a[i] = list[i]
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
            return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        $1 == "thread" { if (threads) printf "    window %d %-6s %-18s %9.2f ms %6d wakes %6d runs\n", $2, $3, $4, $5, $6, $7; next }
        $1 == "window" { w = $2; cpu[w, $3] = $4; wakes[w, $3] = $5; runs[w, $3] = $6; if (w > last) last = w }
        END {
            n = split(names, name, ";"); split(formulas, formula, ";")
            for (w = 1; w <= last; w++) {
                line = sprintf("  window %d:", w)
                for (i = 1; i <= n; i++) {
                    value[i, w] = evaluate(formula[i], w)
                    line = line sprintf("  %s %.3g", name[i], value[i, w])
                }
                print line
            }
            print "  median of " last " windows of " window " s:"
            for (i = 1; i <= n; i++) {
                for (w = 1; w <= last; w++) list[w] = value[i, w]
                printf "    %-44s %.3g\n", name[i], median(list, last)
            }
        }
        # Expressions: "cpu:LABEL" (ms), "wakes:LABEL" (voluntary sleeps), "runs:LABEL" (times
        # scheduled in), numbers, + - * / and parentheses.
        function evaluate(text, w,   tokens, k) {
            gsub(/ /, "", text); expr = text; pos = 1; win = w
            return parseSum()
        }
        function parseSum(   v, op) {
            v = parseProduct()
            while (substr(expr, pos, 1) == "+" || substr(expr, pos, 1) == "-") {
                op = substr(expr, pos, 1); pos++
                v = op == "+" ? v + parseProduct() : v - parseProduct()
            }
            return v
        }
        function parseProduct(   v, op, d) {
            v = parseAtom()
            while (substr(expr, pos, 1) == "*" || substr(expr, pos, 1) == "/") {
                op = substr(expr, pos, 1); pos++
                d = parseAtom()
                v = op == "*" ? v * d : (d == 0 ? 0 : v / d)
            }
            return v
        }
        function parseAtom(   v, m, rest) {
            if (substr(expr, pos, 1) == "(") { pos++; v = parseSum(); pos++; return v }
            rest = substr(expr, pos)
            if (match(rest, /^(cpu|wakes|runs):[A-Za-z0-9_]+/)) {
                m = substr(rest, 1, RLENGTH); pos += RLENGTH
                split(m, part, ":")
                return part[1] == "cpu" ? cpu[win, part[2]] : part[1] == "wakes" ? wakes[win, part[2]] : runs[win, part[2]]
            }
            match(rest, /^[0-9.]+/); v = substr(rest, 1, RLENGTH) + 0; pos += RLENGTH
            return v
        }'
}

header() {
    say ""
    say "== $1 ($(nproc) cores; load $(load) at the start)"
}

footer() { say "  load at the end: $(load)"; }

# --- Scenarios.

scenario_tick() {
    local mark=${#started[@]}
    header "tick: CPU per extra tick, idle polling every 2 s against every 30 s"
    local d=${displays[0]} reading=$root/reading.txt
    printf 'charge 4970 mAh, 12.3 W\n' >"$reading"
    start_display "$d"
    local p2 p30 one2 one30 two2 two30 three2 three30
    launch "$d" "$(new_home p2 '"idlePollingInterval":2.0')" 0 -- "$pelmox"
    p2=$launched
    launch "$d" "$(new_home p30 '"idlePollingInterval":30.0')" 0 -- "$pelmox"
    p30=$launched
    launch "$d" "$(new_home one2)" 0 -- "$bench/bare_tray" one 2 "$reading"
    one2=$launched
    launch "$d" "$(new_home one30)" 0 -- "$bench/bare_tray" one 30 "$reading"
    one30=$launched
    launch "$d" "$(new_home two2)" 0 -- "$bench/bare_tray" two 2 "$reading"
    two2=$launched
    launch "$d" "$(new_home two30)" 0 -- "$bench/bare_tray" two 30 "$reading"
    two30=$launched
    launch "$d" "$(new_home three2)" 0 -- "$bench/bare_tray" three 2 "$reading" "$root/three2/readings.db"
    three2=$launched
    launch "$d" "$(new_home three30)" 0 -- "$bench/bare_tray" three 30 "$reading" "$root/three30/readings.db"
    three30=$launched
    sleep "$warmup"
    # Ticks a window holds at each cadence; the 30 s instances tick at least once a window.
    local extra
    extra=$(awk -v w="$window" 'BEGIN { print w / 2 - w / 30 }')
    measure "P2=$p2" "P30=$p30" "A2=$one2" "A30=$one30" "B2=$two2" "B30=$two30" "C2=$three2" "C30=$three30" |
        summarise "Pelmox ms/tick;one-thread ms/tick;two-thread ms/tick;three-thread ms/tick;Pelmox wakes/tick;two-thread wakes/tick;three-thread wakes/tick;Pelmox / two-thread;Pelmox / one-thread;three-thread / two-thread;Pelmox / three-thread" \
            "(cpu:P2-cpu:P30)/$extra;(cpu:A2-cpu:A30)/$extra;(cpu:B2-cpu:B30)/$extra;(cpu:C2-cpu:C30)/$extra;(wakes:P2-wakes:P30)/$extra;(wakes:B2-wakes:B30)/$extra;(wakes:C2-wakes:C30)/$extra;(cpu:P2-cpu:P30)/(cpu:B2-cpu:B30);(cpu:P2-cpu:P30)/(cpu:A2-cpu:A30);(cpu:C2-cpu:C30)/(cpu:B2-cpu:B30);(cpu:P2-cpu:P30)/(cpu:C2-cpu:C30)"
    footer
    end_from "$mark"
}

scenario_idle() {
    local mark=${#started[@]}
    header "idle: 30 s polling, nothing open, 500 processes in each namespace"
    local d=${displays[0]} reading=$root/reading.txt
    printf 'charge 4970 mAh, 12.3 W\n' >"$reading"
    start_display "$d"
    local p scan tray
    launch "$d" "$(new_home idle '"idlePollingInterval":30.0')" 496 -- "$pelmox"
    p=$launched
    launch "$d" "$(new_home scan)" 496 -- "$bench/bare_proc_scan" 10
    scan=$launched
    launch "$d" "$(new_home tray)" 0 -- "$bench/bare_tray" two 30 "$reading"
    tray=$launched
    sleep "$((warmup > 120 ? warmup : 120))"
    local perMinute
    perMinute=$(awk -v w="$window" 'BEGIN { print 60 / w }')
    measure "P=$p" "S=$scan" "T=$tray" |
        summarise "Pelmox ms/min;Pelmox wakes/min;Pelmox runs/min;bare scan ms/min;bare tray ms/min;bare tray wakes/min;Pelmox / bare scan" \
            "cpu:P*$perMinute;wakes:P*$perMinute;runs:P*$perMinute;cpu:S*$perMinute;cpu:T*$perMinute;wakes:T*$perMinute;cpu:P/cpu:S"
    footer
    end_from "$mark"
}

# The power-flow diagram's area in the popover, in pixels.
popoverDiagram=(364 90)
# A simulated Mac on its adapter with the battery full: the readings hold still; the adapter's box
# breathes and its link's pulse moves.
fullBatteryMachine='{"formatVersion":1,"battery":{"charge_mAh":8283}}'

scenario_popover() {
    local mark=${#started[@]}
    header "popover: open and still on the adapter with the battery full, the power-flow diagram moving"
    local d0=${displays[0]} d1=${displays[1]} d2=${displays[2]}
    start_display "$d0"
    start_display "$d1"
    start_display "$d2"
    local p rm bare
    launch "$d0" "$(new_home pop "" "$fullBatteryMachine")" 0 -- "$pelmox"
    p=$launched
    launch "$d1" "$(new_home poprm "" "$fullBatteryMachine")" 0 PELMOX_REDUCE_MOTION=1 -- "$pelmox"
    rm=$launched
    launch "$d2" "$(new_home popbare)" 0 -- "$bench/bare_animation" "${popoverDiagram[@]}"
    bare=$launched
    sleep 5
    click_tray_icon "$d0"
    click_tray_icon "$d1"
    sleep "$warmup"
    local percent
    percent=$(awk -v w="$window" 'BEGIN { print 100 / (w * 1000) }')
    measure "P=$p" "R=$rm" "B=$bare" |
        summarise "Pelmox % of a core;bare 60 Hz % of a core;Pelmox wakes/s;bare wakes/s;Pelmox / bare;reduce motion % of a core" \
            "cpu:P*$percent;cpu:B*$percent;wakes:P/$window;wakes:B/$window;cpu:P/cpu:B;cpu:R*$percent"
    footer
    end_from "$mark"
}

# Simulated machines for the hero's layouts: the default one (a dock with a display and a drive on
# one port) and one with the charger alone.
chargerOnlyMachine='{"formatVersion":1,"usbDevices":[],"bluetoothBatteries":[],"system":{"externalDisplayConnected":false}}'

# The hero canvas's area by layout, in pixels: in the dashboard at its first size (1500 wide) the
# canvas column is 913 wide, 220 high with the charger alone and 232 with the display hub; the
# device list is drawn in a dashboard narrowed to 760 (resize_dashboard).
declare -A heroCanvas=([charger]="913 220" [flowchart]="913 232" [devicelist]="240 300")

scenario_dashboard() {
    local layout
    for layout in charger flowchart devicelist; do
        local mark=${#started[@]}
        header "dashboard: open and still, hero layout $layout"
        local d0=${displays[0]} d1=${displays[1]} d2=${displays[2]} d3=${displays[3]} reading=$root/reading.txt
        printf 'charge 4970 mAh, 12.3 W\n' >"$reading"
        start_display "$d0"
        start_display "$d1"
        start_display "$d2"
        start_display "$d3"
        local machine="" width=""
        [[ $layout == charger ]] && machine=$chargerOnlyMachine
        local p rm bare rest
        launch "$d0" "$(new_home "dash$layout" '"openDashboardOnLaunch":true' "$machine")" 0 -- "$pelmox"
        p=$launched
        launch "$d1" "$(new_home "dashrm$layout" '"openDashboardOnLaunch":true' "$machine")" 0 PELMOX_REDUCE_MOTION=1 -- "$pelmox"
        rm=$launched
        # shellcheck disable=SC2086
        launch "$d2" "$(new_home "dashbare$layout")" 0 -- "$bench/bare_animation" ${heroCanvas[$layout]}
        bare=$launched
        launch "$d3" "$(new_home "dashrest$layout")" 0 -- "$bench/bare_dashboard" 2 "$reading"
        rest=$launched
        sleep 5
        if [[ $layout == devicelist ]]; then
            resize_dashboard "$d0"
            resize_dashboard "$d1"
        fi
        sleep "$warmup"
        local percent
        percent=$(awk -v w="$window" 'BEGIN { print 100 / (w * 1000) }')
        measure "P=$p" "R=$rm" "B=$bare" "A=$rest" |
            summarise "Pelmox % of a core;bare 60 Hz % of a core;Pelmox / bare;reduce motion % of a core;bare at rest % of a core;reduce motion / bare at rest" \
                "cpu:P*$percent;cpu:B*$percent;cpu:P/cpu:B;cpu:R*$percent;cpu:A*$percent;cpu:R/cpu:A"
        footer
        end_from "$mark"
    done
}

# Narrows the dashboard so the flowchart no longer fits and the hero lists the devices.
resize_dashboard() {
    local display=$1 window geometry
    for window in $(DISPLAY=:$display xdotool search --class Pelmox 2>/dev/null); do
        geometry=$(DISPLAY=:$display xdotool getwindowgeometry "$window" 2>/dev/null | awk '/Geometry/ {print $2}')
        if [[ ${geometry%x*} -gt 400 ]]; then
            DISPLAY=:$display xdotool windowsize "$window" 760 1000
            return
        fi
    done
    echo "side-by-side: no dashboard window on :$display" >&2
}

scenario_mcp() {
    header "mcp: ping round trips, the transport beside a one-thread epoll server"
    "$bench/mcp_transport_bench" --benchmark_repetitions="$windows" --benchmark_enable_random_interleaving=true \
        --benchmark_report_aggregates_only=true --benchmark_filter='BM_PingRoundTrip' --benchmark_time_unit=us 2>/dev/null |
        awk '/_median/ {
                split($1, part, "/"); name = part[1]; clients = part[3]; sub("threads:", "", clients); sub("_median", "", clients)
                time[name, clients] = $2; seen[clients] = 1
                for (i = 1; i <= NF; i++) if ($i ~ /^server_us=/) { value = $i; sub("server_us=", "", value); server[name, clients] = value }
            }
            END {
                for (c in seen) {
                    printf "  %s clients: transport %.1f us, bare epoll %.1f us a round trip (real time per request); ratio %.2f\n",
                        c, time["BM_PingRoundTrip", c], time["BM_PingRoundTripBareEpoll", c], time["BM_PingRoundTrip", c] / time["BM_PingRoundTripBareEpoll", c]
                    printf "  %s clients: server thread %.1f us, bare epoll %.1f us of CPU a request; ratio %.2f\n",
                        c, server["BM_PingRoundTrip", c], server["BM_PingRoundTripBareEpoll", c], server["BM_PingRoundTrip", c] / server["BM_PingRoundTripBareEpoll", c]
                }
            }'
    footer
}

say "side-by-side: $pelmox; $(nproc) cores; namespaces $( ((namespaces)) && echo on || echo off)"
for scenario in "${scenarios[@]}"; do
    case $scenario in
    tick | idle | popover | dashboard | mcp) "scenario_$scenario" ;;
    *) echo "side-by-side: unknown scenario $scenario" >&2; exit 2 ;;
    esac
done
