#!/bin/bash
# A home network of two machines for the tests: two network namespaces on
# one link (10.251.0.1 and 10.251.0.2, private addresses), each with an
# Avahi daemon of its own on a D-Bus of its own. Needs root.
#   home-net.sh up DIR TAG     makes it; DIR gets the buses, the pids, the
#                              names of the namespaces
#   home-net.sh down DIR       ends every daemon and deletes the namespaces
# TAG (a few letters) keeps two runs side by side apart. A game in machine
# X runs as: ip netns exec "$(cat DIR/X/netns)" env
# DBUS_SYSTEM_BUS_ADDRESS=unix:path=DIR/X/bus GAME ...
set -u
what=$1 dir=$2

down() {
    [ -d "$dir" ] || return 0
    for m in a b; do
        [ -f "$dir/$m/pids" ] && while read -r p; do kill "$p" 2>/dev/null; done <"$dir/$m/pids"
    done
    sleep 0.2
    for m in a b; do
        [ -f "$dir/$m/pids" ] && while read -r p; do kill -9 "$p" 2>/dev/null; done <"$dir/$m/pids"
        [ -f "$dir/$m/netns" ] && ip netns del "$(cat "$dir/$m/netns")" 2>/dev/null
        rm -f "$dir/$m/pids"
    done
    return 0
}

fail() {
    echo "home-net.sh: $1" >&2
    down
    exit 1
}

bus_config() { # socket path
    cat <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
EOF
}

avahi_config() { # host name, interface
    cat <<EOF
[server]
host-name=$1
use-ipv4=yes
use-ipv6=no
allow-interfaces=$2
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
# Addresses of the kind asked for only: no IPv6 address of the host on
# its IPv4 records, which a resolver asking for any might pick.
publish-aaaa-on-ipv4=no
EOF
}

up() {
    local tag=$1
    [ "$(id -u)" = 0 ] || fail "needs root"
    for tool in ip avahi-daemon dbus-daemon unshare; do
        command -v "$tool" >/dev/null || fail "needs $tool"
    done
    mkdir -p "$dir/a" "$dir/b" /run/avahi-daemon
    echo "pbh${tag}a" >"$dir/a/netns"
    echo "pbh${tag}b" >"$dir/b/netns"
    ip netns add "pbh${tag}a" || fail "cannot make a network namespace"
    ip netns add "pbh${tag}b" || fail "cannot make a network namespace"
    ip link add "pbh${tag}a" netns "pbh${tag}a" type veth peer name "pbh${tag}b" netns "pbh${tag}b" ||
        fail "cannot make a veth pair"
    local n=1
    for m in a b; do
        local ns="pbh${tag}$m"
        ip -n "$ns" link set lo up
        ip -n "$ns" addr add "10.251.0.$n/24" dev "$ns"
        ip -n "$ns" link set "$ns" up multicast on
        n=$((n + 1))
        bus_config "$dir/$m/bus" >"$dir/$m/bus.conf"
        avahi_config "pb-$m" "$ns" >"$dir/$m/avahi.conf"
        ip netns exec "$ns" dbus-daemon --config-file="$dir/$m/bus.conf" --nofork \
            >"$dir/$m/dbus.log" 2>&1 &
        echo $! >>"$dir/$m/pids"
        for _ in $(seq 50); do [ -S "$dir/$m/bus" ] && break; sleep 0.1; done
        [ -S "$dir/$m/bus" ] || fail "the D-Bus daemon of machine $m did not start"
        # The daemon's own paths are fixed: a mount namespace of its own.
        ip netns exec "$ns" unshare -m sh -c "mount -t tmpfs tmpfs /run/avahi-daemon &&
            exec env DBUS_SYSTEM_BUS_ADDRESS=unix:path=$dir/$m/bus avahi-daemon \
                -f $dir/$m/avahi.conf --no-drop-root --no-chroot --no-rlimits" \
            >"$dir/$m/avahi.log" 2>&1 &
        echo $! >>"$dir/$m/pids"
    done
    # Both daemons running, each having claimed its name on the link.
    for m in a b; do
        local ok=
        for _ in $(seq 100); do
            if grep -q 'Server startup complete' "$dir/$m/avahi.log"; then ok=1; break; fi
            sleep 0.1
        done
        [ -n "$ok" ] || { cat "$dir/$m/avahi.log" >&2; fail "the Avahi daemon of machine $m did not start"; }
    done
}

case $what in
up) up "$3" ;;
down) down ;;
*) echo "home-net.sh up DIR TAG | down DIR" >&2; exit 2 ;;
esac
