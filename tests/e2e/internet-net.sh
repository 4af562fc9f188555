#!/bin/bash
# A test internet for matches by a code: a namespace "i" with an MQTT
# broker (mosquitto) and a STUN server (coturn's) at 172.31.0.1, and two
# homes "a" (10.1.0.2) and "b" (10.2.0.2), each behind a router namespace
# that masquerades with nftables as Linux does (or, with "random", gives
# each destination another port) and lets in nothing that nobody inside
# asked for. Private addresses only. Needs root.
#   internet-net.sh up DIR TAG [NAT_A NAT_B]   NAT: plain (the default) or random
#   internet-net.sh cut DIR on|off             the path between the homes cut
#   internet-net.sh down DIR                   every server ended, every namespace deleted
# DIR/X/netns names machine X's namespace (i, a, b).
set -u
what=$1 dir=$2

down() {
    [ -d "$dir" ] || return 0
    [ -f "$dir/pids" ] && while read -r p; do kill "$p" 2>/dev/null; done <"$dir/pids"
    sleep 0.2
    [ -f "$dir/pids" ] && while read -r p; do kill -9 "$p" 2>/dev/null; done <"$dir/pids"
    rm -f "$dir/pids"
    [ -f "$dir/all-netns" ] && while read -r ns; do ip netns del "$ns" 2>/dev/null; done <"$dir/all-netns"
    rm -f "$dir/all-netns"
    return 0
}

fail() {
    echo "internet-net.sh: $1" >&2
    down
    exit 1
}

in_ns() { # namespace, command...
    local ns=$1
    shift
    ip netns exec "$ns" "$@"
}

router_rules() { # outer interface, nat: plain | random
    local how=masquerade
    [ "$2" = random ] && how="masquerade random"
    cat <<EOF
table ip nat {
    chain postrouting {
        type nat hook postrouting priority 100;
        oifname "$1" $how
    }
}
table inet filter {
    chain input {
        type filter hook input priority 0;
        iifname "$1" ct state new drop
    }
    chain forward {
        type filter hook forward priority 0;
        iifname "$1" ct state new drop
    }
}
EOF
}

up() {
    local tag=$1 nat_a=${2:-plain} nat_b=${3:-plain}
    [ "$(id -u)" = 0 ] || fail "needs root"
    for tool in ip nft mosquitto turnserver; do
        command -v "$tool" >/dev/null || fail "needs $tool"
    done
    local p=pbi$tag
    local inet=${p}i
    mkdir -p "$dir/i" "$dir/a" "$dir/b"
    : >"$dir/all-netns"
    for ns in "$inet" "${p}ra" "${p}rb" "${p}ha" "${p}hb"; do
        ip netns add "$ns" || fail "cannot make a network namespace"
        echo "$ns" >>"$dir/all-netns"
        ip -n "$ns" link set lo up
    done
    echo "$inet" >"$dir/i/netns"
    echo "${p}ha" >"$dir/a/netns"
    echo "${p}hb" >"$dir/b/netns"
    in_ns "$inet" sysctl -qw net.ipv4.ip_forward=1
    ip -n "$inet" addr add 172.31.0.1/32 dev lo
    local n=1
    for m in a b; do
        local nat=$nat_a
        [ $m = b ] && nat=$nat_b
        local router=${p}r$m home=${p}h$m
        # The internet's side of the router, and the home's.
        ip link add "${p}o$m" netns "$router" type veth peer name "${p}u$m" netns "$inet" ||
            fail "cannot make a veth pair"
        ip link add "${p}i$m" netns "$router" type veth peer name "${p}h$m" netns "$home" ||
            fail "cannot make a veth pair"
        ip -n "$inet" addr add "172.31.$n.1/24" dev "${p}u$m"
        ip -n "$inet" link set "${p}u$m" up
        ip -n "$router" addr add "172.31.$n.2/24" dev "${p}o$m"
        ip -n "$router" addr add "10.$n.0.1/24" dev "${p}i$m"
        ip -n "$router" link set "${p}o$m" up
        ip -n "$router" link set "${p}i$m" up
        ip -n "$router" route add default via "172.31.$n.1"
        in_ns "$router" sysctl -qw net.ipv4.ip_forward=1
        router_rules "${p}o$m" "$nat" | in_ns "$router" nft -f - || fail "cannot set the router's rules"
        ip -n "$home" addr add "10.$n.0.2/24" dev "${p}h$m"
        ip -n "$home" link set "${p}h$m" up
        ip -n "$home" route add default via "10.$n.0.1"
        n=$((n + 1))
    done
    cat >"$dir/i/mosquitto.conf" <<EOF
listener 1883 172.31.0.1
allow_anonymous true
persistence false
EOF
    # Started by ip itself, not through a function (whose subshell $! would
    # name): the pids are the servers'.
    ip netns exec "$inet" mosquitto -c "$dir/i/mosquitto.conf" >"$dir/i/mosquitto.log" 2>&1 &
    echo $! >>"$dir/pids"
    ip netns exec "$inet" turnserver -n --stun-only --listening-ip=172.31.0.1 --no-cli --no-tls --no-dtls \
        --log-file=stdout >"$dir/i/stun.log" 2>&1 &
    echo $! >>"$dir/pids"
    local ok=
    for _ in $(seq 100); do
        if in_ns "$inet" ss -ltn | grep -q '172.31.0.1:1883' &&
            in_ns "$inet" ss -lun | grep -q '172.31.0.1:3478'; then
            ok=1
            break
        fi
        sleep 0.1
    done
    [ -n "$ok" ] || { cat "$dir/i/"*.log >&2; fail "the broker or the STUN server did not start"; }
}

cut() { # on | off: the forwarding between the homes' routers dropped
    local inet
    inet=$(cat "$dir/i/netns")
    if [ "$1" = on ]; then
        in_ns "$inet" nft -f - <<EOF
table inet cut {
    chain forward {
        type filter hook forward priority -10;
        drop
    }
}
EOF
    else
        in_ns "$inet" nft delete table inet cut
    fi
}

case $what in
up) up "$3" "${4:-plain}" "${5:-plain}" ;;
cut) cut "$3" ;;
down) down ;;
*) echo "internet-net.sh up DIR TAG [NAT_A NAT_B] | cut DIR on|off | down DIR" >&2; exit 2 ;;
esac
