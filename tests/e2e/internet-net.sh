#!/bin/bash
# A test internet for matches by a code: a namespace "i" with an MQTT
# broker (mosquitto) and a STUN server (coturn's) at 172.31.0.1, and two
# homes "a" (10.1.0.2) and "b" (10.2.0.2), each behind a router namespace
# that masquerades with nftables as Linux does (or, with "random", gives
# each destination another port) and lets in nothing that nobody inside
# asked for. Private addresses only. Needs root.
#   internet-net.sh up DIR TAG [NAT_A NAT_B [V6]]  NAT: plain (the default) or random;
#                                              V6: none (the default), dual (IPv6 as well) or
#                                              only (the homes have IPv6 and nothing else)
#   internet-net.sh cut DIR on|off             the path between the homes cut
#   internet-net.sh nat DIR a|b plain|random   a router's way changed (its connections forgotten)
#   internet-net.sh udp DIR a|b on|off         a router lets no UDP out at all (on), or again
#   internet-net.sh broker DIR a|b on|off|reset  a home's way to the broker cut (on), or
#                                              its connections reset (until off), or back
#   internet-net.sh first-broker DIR dead|alive  the homes see broker.emqx.io at an
#                                              address that drops everything, or again
#                                              at the broker
#   internet-net.sh restart-broker DIR SECONDS  the broker stopped, and started again
#                                              after SECONDS
#   internet-net.sh down DIR                   every server ended, every namespace deleted
# DIR/X/netns names machine X's namespace (i, a, b). With HOMES="a b c d"
# in the environment of "up", two more homes c (10.3.0.2) and d (10.4.0.2)
# stand behind routers of the same kind as b's.
#
# With IPv6, as a provider routes it: the servers at fd31::1 too, each
# router fd31:N::2 outside and fd0N::1 inside (N 1 for a, 2 for b), each
# home fd0N::2, routed without NAT; the routers' firewall (the same rules,
# for both families) lets in nothing that nobody inside asked for, as a
# home router's does. With "only", the homes have no IPv4 address, and
# see the brokers at fd31::1 (STUN stays IPv4, so it cannot answer them).
#
# The homes also see the internet as the game's defaults name it: their own
# /etc/hosts (ip netns exec puts /etc/netns/NAME/ over /etc/) maps
# broker.emqx.io, broker.hivemq.com, stun.l.google.com and
# stun.cloudflare.com to the test servers, and their own /etc/ssl/certs
# trusts the test's own authority, whose certificate the broker shows on
# 8883 (TLS) for both brokers' names. 172.31.0.6 drops everything sent to
# it, as a broker's address does when its machine is gone. Three more TLS
# listeners
# show what must be refused: a certificate for another name
# (wrong-name.test, 172.31.0.3), an expired one (expired.test, .4), and one
# from an authority nobody trusts (untrusted.test, .5).
set -u
what=$1 dir=$2

down() {
    [ -d "$dir" ] || return 0
    [ -f "$dir/pids" ] && while read -r p; do kill "$p" 2>/dev/null; done <"$dir/pids"
    sleep 0.2
    [ -f "$dir/pids" ] && while read -r p; do kill -9 "$p" 2>/dev/null; done <"$dir/pids"
    rm -f "$dir/pids"
    [ -f "$dir/all-netns" ] && while read -r ns; do
        ip netns del "$ns" 2>/dev/null
        rm -rf "/etc/netns/$ns"
    done <"$dir/all-netns"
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
    local tag=$1 nat_a=${2:-plain} nat_b=${3:-plain} v6=${4:-none}
    [ "$(id -u)" = 0 ] || fail "needs root"
    for tool in ip nft mosquitto turnserver; do
        command -v "$tool" >/dev/null || fail "needs $tool"
    done
    local p=pbi$tag
    local inet=${p}i
    local homes=${HOMES:-a b} m
    [ "$homes" = "a b" ] || [ "$homes" = "a b c d" ] || fail "HOMES is a b, or a b c d"
    echo "$homes" >"$dir/homes"
    mkdir -p "$dir/i"
    : >"$dir/all-netns"
    local spaces=("$inet")
    for m in $homes; do
        mkdir -p "$dir/$m"
        spaces+=("${p}r$m" "${p}h$m")
    done
    for ns in "${spaces[@]}"; do
        ip netns add "$ns" || fail "cannot make a network namespace"
        echo "$ns" >>"$dir/all-netns"
        ip -n "$ns" link set lo up
    done
    echo "$inet" >"$dir/i/netns"
    for m in $homes; do echo "${p}h$m" >"$dir/$m/netns"; done
    in_ns "$inet" sysctl -qw net.ipv4.ip_forward=1
    ip -n "$inet" addr add 172.31.0.1/32 dev lo
    local n=1
    for m in $homes; do
        local nat=$nat_b
        [ $m = a ] && nat=$nat_a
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
        ip -n "$home" link set "${p}h$m" up
        if [ "$v6" != only ]; then
            ip -n "$home" addr add "10.$n.0.2/24" dev "${p}h$m"
            ip -n "$home" route add default via "10.$n.0.1"
        fi
        if [ "$v6" != none ]; then
            # nodad: the addresses are ours alone, and usable at once.
            ip -n "$inet" addr add "fd31:$n::1/64" dev "${p}u$m" nodad
            ip -n "$router" addr add "fd31:$n::2/64" dev "${p}o$m" nodad
            ip -n "$router" addr add "fd0$n::1/64" dev "${p}i$m" nodad
            ip -n "$router" -6 route add default via "fd31:$n::1"
            in_ns "$router" sysctl -qw net.ipv6.conf.all.forwarding=1
            ip -n "$home" addr add "fd0$n::2/64" dev "${p}h$m" nodad
            ip -n "$home" -6 route add default via "fd0$n::1"
            ip -n "$inet" -6 route add "fd0$n::/64" via "fd31:$n::2"
        fi
        n=$((n + 1))
    done
    if [ "$v6" != none ]; then
        in_ns "$inet" sysctl -qw net.ipv6.conf.all.forwarding=1
        ip -n "$inet" addr add fd31::1/128 dev lo nodad
    fi
    certificates "$dir/tls" || fail "cannot make the test's certificates"
    for a in 172.31.0.3 172.31.0.4 172.31.0.5 172.31.0.6; do ip -n "$inet" addr add "$a/32" dev lo; done
    in_ns "$inet" nft -f - <<EOF || fail "cannot set the dead address's rules"
table inet dead {
    chain input {
        type filter hook input priority -10;
        ip daddr 172.31.0.6 drop
    }
}
EOF
    for m in $homes; do
        local home=${p}h$m
        mkdir -p "/etc/netns/$home/ssl"
        cp -r "$dir/tls/trusted" "/etc/netns/$home/ssl/certs"
    done
    echo "$v6" >"$dir/v6"
    hosts_of_homes 172.31.0.1
    local t=$dir/tls
    cat >"$dir/i/mosquitto.conf" <<EOF
per_listener_settings true
persistence false
listener 1883 172.31.0.1
allow_anonymous true
listener 8883 172.31.0.1
allow_anonymous true
cafile $t/ca.pem
certfile $t/broker.pem
keyfile $t/broker.key
listener 8883 172.31.0.3
allow_anonymous true
cafile $t/ca.pem
certfile $t/other-name.pem
keyfile $t/other-name.key
listener 8883 172.31.0.4
allow_anonymous true
cafile $t/ca.pem
certfile $t/expired.pem
keyfile $t/expired.key
listener 8883 172.31.0.5
allow_anonymous true
cafile $t/stranger-ca.pem
certfile $t/untrusted.pem
keyfile $t/untrusted.key
EOF
    [ "$v6" != none ] && cat >>"$dir/i/mosquitto.conf" <<EOF
listener 1883 fd31::1
allow_anonymous true
listener 8883 fd31::1
allow_anonymous true
cafile $t/ca.pem
certfile $t/broker.pem
keyfile $t/broker.key
EOF
    start_broker
    ip netns exec "$inet" turnserver -n --stun-only --listening-ip=172.31.0.1 --no-cli --no-tls --no-dtls \
        --log-file=stdout >"$dir/i/stun.log" 2>&1 &
    echo $! >>"$dir/pids"
    # The default STUN server's port too.
    ip netns exec "$inet" turnserver -n --stun-only --listening-ip=172.31.0.1 --listening-port=19302 \
        --no-cli --no-tls --no-dtls --log-file=stdout >"$dir/i/stun-19302.log" 2>&1 &
    echo $! >>"$dir/pids"
    local ok=
    for _ in $(seq 100); do
        if in_ns "$inet" ss -ltn | grep -q '172.31.0.1:1883' &&
            in_ns "$inet" ss -ltn | grep -q '172.31.0.5:8883' &&
            in_ns "$inet" ss -lun | grep -q '172.31.0.1:3478' &&
            in_ns "$inet" ss -lun | grep -q '172.31.0.1:19302' &&
            { [ "$v6" = none ] || in_ns "$inet" ss -ltn | grep -q '\[fd31::1\]:8883'; }; then
            ok=1
            break
        fi
        sleep 0.1
    done
    [ -n "$ok" ] || { cat "$dir/i/"*.log >&2; fail "the broker or the STUN server did not start"; }
}

# The broker, started by ip itself, not through a function's subshell
# (whose pid $! would name): the pid is the server's.
start_broker() {
    ip netns exec "$(cat "$dir/i/netns")" mosquitto -c "$dir/i/mosquitto.conf" \
        >>"$dir/i/mosquitto.log" 2>&1 &
    echo $! >>"$dir/pids"
    echo $! >"$dir/i/mosquitto.pid"
}

# The broker stopped, as a restart stops it (every connection closed),
# and started again after SECONDS, listening before this returns.
restart_broker() { # SECONDS
    local inet pid
    inet=$(cat "$dir/i/netns")
    pid=$(cat "$dir/i/mosquitto.pid")
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    sleep "$1"
    start_broker
    for _ in $(seq 100); do
        in_ns "$inet" ss -ltn | grep -q '172.31.0.1:1883' && return 0
        sleep 0.05
    done
    fail "the broker did not start again"
}

# The homes' /etc/hosts, with broker.emqx.io at the address given (where
# the homes have IPv6 alone, both brokers at fd31::1).
hosts_of_homes() { # address of broker.emqx.io
    local m
    for m in $(cat "$dir/homes" 2>/dev/null || echo a b); do
        {
            echo "127.0.0.1 localhost"
            if [ "$(cat "$dir/v6" 2>/dev/null)" = only ]; then
                echo "fd31::1 broker.emqx.io broker.hivemq.com"
                echo "172.31.0.1 stun.l.google.com stun.cloudflare.com"
            else
                echo "$1 broker.emqx.io"
                echo "172.31.0.1 broker.hivemq.com stun.l.google.com stun.cloudflare.com"
            fi
            echo "172.31.0.3 wrong-name.test"
            echo "172.31.0.4 expired.test"
            echo "172.31.0.5 untrusted.test"
        } >"/etc/netns/$(cat "$dir/$m/netns")/hosts"
    done
}

# The test's own authority and the certificates its TLS listeners show,
# made afresh each time; "trusted" is the homes' /etc/ssl/certs.
certificates() { # DIR
    local t=$1
    mkdir -p "$t/trusted" "$t/ca-db"
    : >"$t/ca-db/index"
    echo 01 >"$t/ca-db/serial"
    cat >"$t/ca.cnf" <<EOF
[ca]
default_ca = test
[test]
database = $t/ca-db/index
serial = $t/ca-db/serial
new_certs_dir = $t/ca-db
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = copy
[anything]
commonName = supplied
EOF
    for ca in ca stranger-ca; do
        openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=paddleball test $ca" \
            -keyout "$t/$ca.key" -out "$t/$ca.pem" 2>/dev/null || return 1
    done
    cert() { # name, common name, CA, dates... ($also: one more DNS name)
        openssl req -newkey rsa:2048 -nodes -subj "/CN=$2" \
            -addext "subjectAltName=DNS:$2${also:+,DNS:$also}" \
            -keyout "$t/$1.key" -out "$t/$1.csr" 2>/dev/null || return 1
        openssl ca -config "$t/ca.cnf" -batch -notext -cert "$t/$3.pem" -keyfile "$t/$3.key" \
            -in "$t/$1.csr" -out "$t/$1.pem" "${@:4}" 2>/dev/null || return 1
    }
    also=broker.hivemq.com cert broker broker.emqx.io ca -days 2 || return 1
    cert other-name another.name.test ca -days 2 || return 1
    cert expired expired.test ca -startdate 20200101000000Z -enddate 20200102000000Z || return 1
    cert untrusted untrusted.test stranger-ca -days 2 || return 1
    # mosquitto drops to its own user: its keys readable by it, on the way
    # through the test's own folder too.
    chmod a+x "$dir"
    chmod a+rx "$t"
    chmod a+r "$t"/*.key "$t"/*.pem
    cp "$t/ca.pem" "$t/trusted/paddleball-test-ca.pem"
    openssl rehash "$t/trusted" 2>/dev/null || c_rehash "$t/trusted" >/dev/null 2>&1 || return 1
}

router_of() { # a | b: the router namespace of that home
    sed 's/h\(.\)$/r\1/' "$dir/$1/netns"
}

# A router's rules changed: its NAT, and what it lets through.
nat() { # a|b, plain|random
    local router outer
    router=$(router_of "$1")
    outer=${router%r?}o$1
    in_ns "$router" nft delete table ip nat
    in_ns "$router" nft delete table inet filter
    router_rules "$outer" "$2" | in_ns "$router" nft -f - || fail "cannot set the router's rules"
    # As a router started again: what it remembered of every connection gone.
    in_ns "$router" conntrack -F >/dev/null 2>&1 || fail "cannot make the router forget (conntrack)"
}

# A table of its own on a router, dropping what `rule` matches on its way.
block() { # a|b, table name, on|off, rule
    local router
    router=$(router_of "$1")
    if [ "$3" = on ]; then
        in_ns "$router" nft -f - <<EOF
table inet $2 {
    chain forward {
        type filter hook forward priority -10;
        $4
    }
}
EOF
    else
        in_ns "$router" nft delete table inet "$2"
    fi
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
up) up "$3" "${4:-plain}" "${5:-plain}" "${6:-none}" ;;
cut) cut "$3" ;;
nat) nat "$3" "$4" ;;
udp) block "$3" noudp "$4" "meta l4proto udp drop" ;;
broker)
    if [ "$4" = reset ]; then
        # As a broker that throws a client out: every packet of its
        # connection answered with a reset.
        block "$3" nobroker on "ip daddr 172.31.0.0/24 tcp dport { 1883, 8883 } reject with tcp reset"
    else
        block "$3" nobroker "$4" "ip daddr 172.31.0.0/24 tcp dport { 1883, 8883 } drop
        ip saddr 172.31.0.0/24 tcp sport { 1883, 8883 } drop"
    fi
    ;;
restart-broker) restart_broker "$3" ;;
first-broker)
    if [ "$3" = dead ]; then hosts_of_homes 172.31.0.6; else hosts_of_homes 172.31.0.1; fi
    ;;
down) down ;;
*) echo "internet-net.sh up DIR TAG [NAT_A NAT_B] | cut DIR on|off | nat DIR a|b plain|random |" \
    "udp DIR a|b on|off | broker DIR a|b on|off|reset | first-broker DIR dead|alive |" \
    "restart-broker DIR SECONDS |" \
    "down DIR" >&2; exit 2 ;;
esac
