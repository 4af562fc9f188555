#!/bin/bash
# The system side of a desktop, for the tests of real-time priority: a
# system D-Bus of its own, polkit with one rule of the test's (the user
# named may acquire real-time, as an active desktop session may) and,
# unless told not to, RealtimeKit. Needs root: polkit's rules are read
# from fixed folders, so polkitd runs in a mount namespace of its own with
# the test's rule over /etc/polkit-1/rules.d; nothing of the machine's own
# is touched.
#   desktop-bus.sh up DIR USER [no-rtkit]   DIR gets the bus (DIR/bus) and the pids
#   desktop-bus.sh down DIR                 ends every daemon it started
# A program reaches the bus with DBUS_SYSTEM_BUS_ADDRESS=unix:path=DIR/bus.
set -u
what=$1 dir=$2

down() {
    [ -f "$dir/pids" ] || return 0
    while read -r p; do kill "$p" 2>/dev/null; done <"$dir/pids"
    sleep 0.2
    while read -r p; do kill -9 "$p" 2>/dev/null; done <"$dir/pids"
    rm -f "$dir/pids"
    return 0
}

fail() {
    echo "desktop-bus.sh: $1" >&2
    [ -f "$dir/rtkit.log" ] && cat "$dir/rtkit.log" >&2
    down
    exit 1
}

case $what in
down)
    down
    exit 0
    ;;
up) ;;
*)
    echo "desktop-bus.sh up DIR USER [no-rtkit] | down DIR" >&2
    exit 2
    ;;
esac
user=$3
with_rtkit=yes
[ "${4:-}" = no-rtkit ] && with_rtkit=no
polkitd=/usr/lib/polkit-1/polkitd
rtkit=/usr/libexec/rtkit-daemon
for tool in dbus-daemon unshare "$polkitd" "$rtkit"; do
    command -v "$tool" >/dev/null || fail "$tool is not installed."
done
mkdir -p "$dir/rules"
: >"$dir/pids"
bus=$dir/bus
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$bus

# The daemons' own policies (who may own which name) as the machine has
# them, and anyone may call anyone: only the daemons are on this bus.
cat >"$dir/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
  <includedir>/usr/share/dbus-1/system.d</includedir>
</busconfig>
EOF
cat >"$dir/rules/50-paddleball-test.rules" <<EOF
polkit.addRule(function(action, subject) {
    if (action.id == "org.freedesktop.RealtimeKit1.acquire-real-time" &&
        subject.user == "$user") {
        return polkit.Result.YES;
    }
});
EOF
chmod -R a+rX "$dir/rules"

dbus-daemon --config-file="$dir/bus.conf" --nofork >"$dir/bus.log" 2>&1 &
echo $! >>"$dir/pids"
for _ in $(seq 100); do [ -S "$bus" ] && break; sleep 0.05; done
[ -S "$bus" ] || fail "the system bus did not start."
chmod 666 "$bus"

unshare -m sh -c "mount --bind '$dir/rules' /etc/polkit-1/rules.d && exec $polkitd --no-debug" \
    >"$dir/polkit.log" 2>&1 &
echo $! >>"$dir/pids"
# RealtimeKit limits its own file sizes to 0: its log goes through a pipe.
if [ $with_rtkit = yes ]; then
    (exec "$rtkit" --stderr 2>&1 | cat >"$dir/rtkit.log") &
    echo $! >>"$dir/pids"
fi

names=org.freedesktop.PolicyKit1
[ $with_rtkit = yes ] && names="$names org.freedesktop.RealtimeKit1"
for name in $names; do
    for _ in $(seq 100); do
        dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner "string:$name" 2>/dev/null | grep -q 'boolean true' &&
            break
        sleep 0.05
    done
    dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$name" 2>/dev/null | grep -q 'boolean true' ||
        fail "$name did not come on the bus."
done
# The pids of the subshells above: their daemons are their children.
pgrep -P "$(paste -sd, "$dir/pids")" >>"$dir/pids"
exit 0
