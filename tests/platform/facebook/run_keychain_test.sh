#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the keychain test binary against a real Secret Service: a private session bus with
# a gnome-keyring-daemon of its own, unlocked, under a temporary HOME. Three processes in
# turn: log in, relaunch (finds the token, logs out), relaunch (finds nothing).
# With "nobus": no session bus and no secret service at all.
set -eu
binary=$1
mode=${2:-keychain}

scratch=$(mktemp -d)
child=
received=
# The test runs as a child, not in this shell's place, so that the scratch folder goes when it
# ends. A child started in the background ignores INT, so a TERM or INT sent here (a kill, a
# ^C) ends it with TERM; then this shell ends by the signal it got, and otherwise as the child
# did: with the same exit status, or by the same signal.
finish() {
    status=$1
    rm -rf "$scratch"
    trap - EXIT INT TERM
    if [ -z "$received" ] && [ "$status" -gt 128 ]; then
        received=$(kill -l "$status" 2>/dev/null) || received=
    fi
    if [ -n "$received" ]; then
        trap - "$received"
        kill -s "$received" $$
    fi
    exit "$status"
}
forward() {
    received=$1
    if [ -n "$child" ]; then kill -TERM "$child" 2>/dev/null || true; fi
}
run() {
    "$@" &
    child=$!
    # A trapped signal ends the wait early: wait again until the child itself has ended.
    while :; do
        status=0
        wait "$child" || status=$?
        kill -0 "$child" 2>/dev/null || break
    done
    finish "$status"
}
trap 'finish $?' EXIT
trap 'forward INT' INT
trap 'forward TERM' TERM
export HOME="$scratch/home"
export XDG_RUNTIME_DIR="$scratch/run"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset VANTORY_TOKEN_STORE DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP KDE_FULL_SESSION

if [ "$mode" = nobus ]; then
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/no-bus-here"
    export VANTORY_KEYCHAIN_PHASE=nobus
    run "$binary"
fi

if ! command -v dbus-run-session >/dev/null || ! command -v gnome-keyring-daemon >/dev/null; then
    echo "dbus-run-session or gnome-keyring-daemon is missing (scripts/deps installs them)" >&2
    exit 1
fi
export binary
run dbus-run-session -- sh -c '
    set -eu
    echo pass | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    for phase in login relaunch afterlogout; do
        VANTORY_KEYCHAIN_PHASE=$phase "$binary" || exit 1
    done
'
