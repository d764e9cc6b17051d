#!/bin/sh
# Runs the keychain test binary against a real Secret Service: a private session bus with
# a gnome-keyring-daemon of its own, unlocked, under a temporary HOME. Three processes in
# turn: log in, relaunch (finds the token, logs out), relaunch (finds nothing).
# With "nobus": no session bus and no secret service at all.
set -eu
binary=$1
mode=${2:-keychain}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM
export HOME="$scratch/home"
export XDG_RUNTIME_DIR="$scratch/run"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset VANTORY_TOKEN_STORE DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP KDE_FULL_SESSION

if [ "$mode" = nobus ]; then
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/no-bus-here"
    VANTORY_KEYCHAIN_PHASE=nobus exec "$binary"
fi

if ! command -v dbus-run-session >/dev/null || ! command -v gnome-keyring-daemon >/dev/null; then
    echo "dbus-run-session or gnome-keyring-daemon is missing (scripts/deps installs them)" >&2
    exit 1
fi
export binary
exec dbus-run-session -- sh -c '
    set -eu
    echo pass | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    for phase in login relaunch afterlogout; do
        VANTORY_KEYCHAIN_PHASE=$phase "$binary" || exit 1
    done
'
