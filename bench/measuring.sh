# Shared by the measure-on-*.sh scripts, sourced after the end-to-end tests'
# harness.sh: clock, memory and the medians of rounds, printed as a table.

now() { date +%s.%N; }
since() { awk -v start="$1" -v end="$(now)" 'BEGIN { printf "%.3f", end - start }'; }
# Polls finely, where poll's tenth of a second would be most of a figure.
until_gone() { # PID
    local deadline=$((SECONDS + 120))
    until gone "$1"; do
        ((SECONDS < deadline)) || { echo "process $1 never ended" >&2; exit 1; }
        sleep 0.005
    done
}
peak_of() { awk '/^VmHWM:/ { print int($2 / 1024) }' "/proc/$1/status"; }
memory_of() { # peak and current, MB
    awk '/^VmHWM:/ { peak = int($2 / 1024) } /^VmRSS:/ { now = int($2 / 1024) }
         END { print peak, now }' "/proc/$1/status"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
row() { # LABEL UNIT VALUES...
    local label=$1 unit=$2
    shift 2
    printf '%-40s %8s %s   (rounds: %s)\n' "$label" "$(median "$@")" "$unit" "$*"
}
ratio() { # LABEL VALUE BASELINE [GOAL]
    awk -v label="$1" -v v="$2" -v b="$3" -v goal="${4:-}" 'BEGIN {
        printf "ratio %-32s = %.2f", label, v / b
        if (goal != "") printf "  (goal <= %s)", goal
        printf "\n" }'
}
