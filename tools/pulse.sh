# A sound server of one's own for the tests that play or record through the
# sound device. Sourced, not run:
#     source tools/pulse.sh
#     start_pulse DIR    # exports PULSE_SERVER; the server's process is pulse_pid
# A private PulseAudio under DIR (its home, runtime folder and socket) with
# one null sink, "nullsink": 44,100 Hz 16-bit stereo, without rewinds (with
# them its monitor skips frames), which never exits on its own. The server
# runs in a session of its own, so a test can stop it (SIGSTOP) without
# stopping itself; the caller kills pulse_pid when done.

pulse_pid=

# start_pulse DIR: false when the server does not answer within 10 s.
start_pulse() {
    local dir=$1
    mkdir -p "$dir/pulse-home" "$dir/pulse-run"
    chmod 700 "$dir/pulse-run"
    HOME=$dir/pulse-home XDG_RUNTIME_DIR=$dir/pulse-run setsid pulseaudio -n --daemonize=no --system=false \
        --exit-idle-time=-1 --disallow-exit \
        -L 'module-null-sink sink_name=nullsink rate=44100 format=s16le channels=2 norewinds=1' \
        -L "module-native-protocol-unix socket=$dir/pulse.sock auth-anonymous=1" >/dev/null 2>&1 &
    pulse_pid=$!
    export PULSE_SERVER=unix:$dir/pulse.sock
    for _ in $(seq 200); do pactl info >/dev/null 2>&1 && return 0; sleep 0.05; done
    return 1
}
