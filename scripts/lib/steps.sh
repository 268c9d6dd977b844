# Steps of the test scripts (sourced): runs each step, prints its wall-clock and processor
# time, collects the failures and prints a summary.
#   step "name" command [args...]   runs one step; a failure is recorded, never fatal
#   steps_summary                   prints the table; returns non-zero when a step failed
#   step_behind <id> "name" command [args...]
#                                   starts a step behind the ones that follow, at the lowest
#                                   priority, its output kept until step_join
#   step_beside <id> "name" command [args...]
#                                   the same at the usual priority, for a step that mostly waits
#   step_join <id>                  waits for it, prints its output and records it
# STEP_MARK (default "===") starts each step's lines, so that nested scripts stand apart.

STEP_MARK=${STEP_MARK:-===}
step_names=()
step_results=()
step_walls=()
step_cpus=()
steps_started=$EPOCHREALTIME
steps_cpu_start=

# Processor time (user + system, in seconds) of every child this shell has waited for:
# compilers, tests and the processes they start.
children_cpu_seconds() {
    local stat fields ticks
    stat=$(</proc/$$/stat)
    read -r -a fields <<<"${stat##*) }" # the fields after the command name
    ticks=$(getconf CLK_TCK)
    # cutime and cstime are fields 16 and 17 of the whole line, 14 and 15 after the name.
    awk -v u="${fields[13]}" -v s="${fields[14]}" -v t="$ticks" 'BEGIN { printf "%.1f", (u + s) / t }'
}
steps_cpu_start=$(children_cpu_seconds)

# 754.3 -> "12:34"
minutes_seconds() { awk -v s="$1" 'BEGIN { s = int(s + 0.5); printf "%d:%02d", s / 60, s % 60 }'; }

# record_step <name> <status> <wall0> <cpu0>: the step's line and its row of the table, its
# times counted from the wall-clock and processor readings given.
record_step() {
    local name=$1 status=$2 wall cpu result=passed
    wall=$(awk -v a="$3" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
    cpu=$(awk -v a="$4" -v b="$(children_cpu_seconds)" 'BEGIN { printf "%.1f", b - a }')
    [ "$status" -eq 0 ] || result=FAILED
    step_names+=("$name")
    step_results+=("$result")
    step_walls+=("$wall")
    step_cpus+=("$cpu")
    echo "$STEP_MARK $name: $result in $(minutes_seconds "$wall") (processor $(minutes_seconds "$cpu"))"
    return "$status"
}

step() {
    local name=$1 wall0=$EPOCHREALTIME cpu0
    shift
    cpu0=$(children_cpu_seconds)
    echo "$STEP_MARK $name"
    "$@"
    record_step "$name" $? "$wall0" "$cpu0"
}

# A step run behind others takes only the processor time that they leave: steps that mostly
# wait (test suites whose tests wait on the simulated camera's clock) then cost no wall-clock
# time of their own. A step that itself mostly waits runs beside others at the usual priority.
# Its wall-clock time in the table runs from its start to its end.
declare -A behind_pid behind_name behind_log behind_start
step_started_aside() { # step_started_aside <niceness> <id> "name" command [args...]
    local niceness=$1 id=$2 name=$3
    shift 3
    behind_name[$id]=$name
    behind_log[$id]=$(mktemp)
    behind_start[$id]=$EPOCHREALTIME
    echo "$STEP_MARK $name: started beside the next steps"
    (
        renice -n "$niceness" -p "$BASHPID" >/dev/null
        "$@"
    ) >"${behind_log[$id]}" 2>&1 &
    behind_pid[$id]=$!
}
step_behind() { step_started_aside 19 "$@"; }
step_beside() { step_started_aside 0 "$@"; }

step_join() {
    local id=$1 cpu0 status
    cpu0=$(children_cpu_seconds)
    wait "${behind_pid[$id]}"
    status=$?
    echo "$STEP_MARK ${behind_name[$id]}"
    cat "${behind_log[$id]}"
    rm -f "${behind_log[$id]}"
    record_step "${behind_name[$id]} (beside)" "$status" "${behind_start[$id]}" "$cpu0"
}

steps_summary() {
    local i failed=0 wall cpu
    echo
    printf '%-44s %-7s %8s %10s\n' "step" "result" "wall" "processor"
    for i in "${!step_names[@]}"; do
        printf '%-44s %-7s %8s %10s\n' "${step_names[$i]}" "${step_results[$i]}" \
            "$(minutes_seconds "${step_walls[$i]}")" "$(minutes_seconds "${step_cpus[$i]}")"
        [ "${step_results[$i]}" = passed ] || failed=$((failed + 1))
    done
    wall=$(awk -v a="$steps_started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
    cpu=$(awk -v a="$steps_cpu_start" -v b="$(children_cpu_seconds)" 'BEGIN { printf "%.1f", b - a }')
    printf '%-44s %-7s %8s %10s\n' "total" "" "$(minutes_seconds "$wall")" "$(minutes_seconds "$cpu")"
    if [ "$failed" -gt 0 ]; then
        echo "failed: $failed step(s):"
        for i in "${!step_names[@]}"; do
            [ "${step_results[$i]}" = passed ] || echo "  ${step_names[$i]}"
        done
        return 1
    fi
    return 0
}
