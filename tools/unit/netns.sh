# Private networks for VELD72 and virtual units, sourced by the start command
# and the end-to-end tests. An "app" namespace holds a bridge (10.72.0.1/24,
# also its default route, so the discovery broadcast goes onto it); each unit
# namespace is joined to that bridge by a veth pair and gets 10.72.0.(N+1).
# Nothing in these namespaces is connected to the machine's own network.
#
#   veld72_net_create PREFIX        namespace PREFIX-app
#   veld72_net_add_unit PREFIX N    namespace PREFIX-uN, address 10.72.0.(N+1)
#   veld72_net_delete PREFIX        stops what runs in them and deletes them
#
# Other shapes of network, for the tests of discovery and of typed addresses:
#
#   veld72_net_add_bridge PREFIX NS BRIDGE ADDR/LEN
#       another bridge in namespace PREFIX-NS ("app" or a router "rN"),
#       holding that address (a second subnet of the app, or a router's far side)
#   veld72_net_attach_unit PREFIX N NS BRIDGE ADDR/LEN [GATEWAY]
#       namespace PREFIX-uN joined to that bridge with that address, and a
#       default route through GATEWAY when one is given
#   veld72_net_add_router PREFIX N ADDR/LEN FAR_ADDR/LEN
#       namespace PREFIX-rN joined to the app's br0 with ADDR, with a bridge
#       br0 of its own holding FAR_ADDR, forwarding between the two (routers
#       forward no broadcasts)
#
# VELD72_SUDO (empty or "sudo") prefixes every privileged command.

veld72_net_create() {
  local app="$1-app"
  $VELD72_SUDO ip netns add "$app" || return 1
  $VELD72_SUDO ip -n "$app" link set lo up &&
  $VELD72_SUDO ip -n "$app" link add br0 type bridge &&
  $VELD72_SUDO ip -n "$app" addr add 10.72.0.1/24 dev br0 &&
  $VELD72_SUDO ip -n "$app" link set br0 up &&
  $VELD72_SUDO ip -n "$app" route add default dev br0
}

veld72_net_add_unit() {
  veld72_net_attach_unit "$1" "$2" app br0 "10.72.0.$(( $2 + 1 ))/24"
}

veld72_net_add_bridge() {
  local ns="$1-$2"
  $VELD72_SUDO ip -n "$ns" link add "$3" type bridge &&
  $VELD72_SUDO ip -n "$ns" addr add "$4" dev "$3" &&
  $VELD72_SUDO ip -n "$ns" link set "$3" up
}

veld72_net_attach_unit() {
  local ns="$1-$3" unit="$1-u$2"
  $VELD72_SUDO ip netns add "$unit" || return 1
  $VELD72_SUDO ip -n "$unit" link set lo up &&
  $VELD72_SUDO ip -n "$ns" link add "u$2" type veth peer name eth0 netns "$unit" &&
  $VELD72_SUDO ip -n "$ns" link set "u$2" master "$4" &&
  $VELD72_SUDO ip -n "$ns" link set "u$2" up &&
  $VELD72_SUDO ip -n "$unit" addr add "$5" dev eth0 &&
  $VELD72_SUDO ip -n "$unit" link set eth0 up || return 1
  [ -z "${6:-}" ] || $VELD72_SUDO ip -n "$unit" route add default via "$6"
}

veld72_net_add_router() {
  local app="$1-app" router="$1-r$2"
  $VELD72_SUDO ip netns add "$router" || return 1
  $VELD72_SUDO ip -n "$router" link set lo up &&
  $VELD72_SUDO ip -n "$app" link add "r$2" type veth peer name eth0 netns "$router" &&
  $VELD72_SUDO ip -n "$app" link set "r$2" master br0 &&
  $VELD72_SUDO ip -n "$app" link set "r$2" up &&
  $VELD72_SUDO ip -n "$router" addr add "$3" dev eth0 &&
  $VELD72_SUDO ip -n "$router" link set eth0 up &&
  veld72_net_add_bridge "$1" "r$2" br0 "$4" &&
  $VELD72_SUDO ip netns exec "$router" sysctl -q -w net.ipv4.ip_forward=1
}

veld72_net_delete() {
  local ns pids
  for ns in $($VELD72_SUDO ip netns list 2>/dev/null | awk '{print $1}' | grep -E "^$1-(app|u[0-9]+|r[0-9]+)$"); do
    pids=$($VELD72_SUDO ip netns pids "$ns" 2>/dev/null || true)
    if [ -n "$pids" ]; then
      $VELD72_SUDO kill -TERM $pids 2>/dev/null || true
      for _ in $(seq 20); do
        [ -z "$($VELD72_SUDO ip netns pids "$ns" 2>/dev/null)" ] && break
        sleep 0.1
      done
      pids=$($VELD72_SUDO ip netns pids "$ns" 2>/dev/null || true)
      [ -n "$pids" ] && $VELD72_SUDO kill -KILL $pids 2>/dev/null
    fi
    $VELD72_SUDO ip netns del "$ns" 2>/dev/null || true
  done
}
