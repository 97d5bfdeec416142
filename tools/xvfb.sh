# An X server of one's own, for the tests, tools/run-tests.sh and the bench
# scripts. Sourced, not run:
#     source tools/xvfb.sh
#     start_xvfb 640x480x16     # exports DISPLAY; the server's process is xvfb_pid
#     ...
#     stop_xvfb
# The server tells its display number itself (-displayfd), once it is ready
# for clients: picking a number that looks free and starting on it races with
# anyone else doing the same. XVFB_DISPLAY=N makes it :N instead, and a
# failure when :N cannot be had.
#
# It listens on the abstract socket only: a server still shutting down on the
# same number would remove a socket file in /tmp/.X11-unix that was someone
# else's by then, and that display would answer no one. It never resets: a
# reset, each time its last client leaves (a search that polls for a window),
# drops a client that is connecting just then. Should a display still not
# answer, another start gets another number.

xvfb_pid=
xvfb_parent=

# Process numbers come round again quickly: the server's is signalled only
# while it is still the starting shell's child.
xvfb_running() {
    local fields
    [ -n "$xvfb_pid" ] && { read -r -a fields <"/proc/$xvfb_pid/stat"; } 2>/dev/null &&
        [ "${fields[3]}" = "$xvfb_parent" ] && [ "${fields[2]}" != Z ]
}

# start_xvfb SCREEN: false, with a message on standard error, when no server
# answers.
start_xvfb() {
    local screen=$1 fd display part told attempts=5
    [ -n "${XVFB_DISPLAY:-}" ] && attempts=1
    for _ in $(seq "$attempts"); do
        exec {fd}<> <(:)
        # shellcheck disable=SC2086 # the number, when chosen, is its own argument
        Xvfb ${XVFB_DISPLAY:+:$XVFB_DISPLAY} -displayfd "$fd" -screen 0 "$screen" -nolisten tcp -nolisten unix \
            -noreset >/dev/null 2>&1 &
        xvfb_pid=$!
        xvfb_parent=$BASHPID
        display='' told=''
        # A read that times out keeps what it had read: the first digits of
        # ":12" then, with the rest still to come. A server that fails (its
        # number taken) ends without a word here.
        for _ in $(seq 200); do
            read -r -t 0.05 -u "$fd" part && { display+=$part told=1; break; }
            display+=$part
            xvfb_running || break
        done
        exec {fd}<&-
        if [ -n "$told" ] && [ -n "$display" ]; then
            export DISPLAY=:$display
            xdpyinfo >/dev/null 2>&1 && return 0
        fi
        stop_xvfb
    done
    echo "xvfb.sh: no Xvfb display answers${XVFB_DISPLAY:+ on :$XVFB_DISPLAY}" >&2
    return 1
}

# SIGTERM lets the server remove its lock; waits up to 2 s for it to go.
stop_xvfb() {
    [ -n "$xvfb_pid" ] || return 0
    xvfb_running && kill -TERM "$xvfb_pid" 2>/dev/null
    for _ in $(seq 40); do xvfb_running || break; sleep 0.05; done
    xvfb_pid=
}
