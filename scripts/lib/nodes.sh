# Helpers shared by the scripts that run several throwaway servers on 127.0.0.1 (local-cluster,
# local-replication); sourced, not run. The sourcing script sets "prog" (its name, for
# messages) before, and "dir" (its folder) and "password" before calling node_sql.

die() { echo "$prog: $*" >&2; exit 1; }

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# A port that nothing listens on and that this script has not taken yet, below the range the
# system hands out to outgoing connections (one of those would make a bind fail later).
taken=" "
low=10000
high=$(awk '{print $1 - 1}' /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32767)
[ "$high" -gt $(( low + 1000 )) ] || high=32767
free_port() {
  local p
  for _ in $(seq 1 200); do
    p=$(( low + (RANDOM * 32768 + RANDOM) % (high - low + 1) ))
    case "$taken" in *" $p "*) continue ;; esac
    port_in_use "$p" && continue
    taken="$taken$p "
    echo "$p"
    return 0
  done
  die "no free port found"
}

# Stops the server of node folder ND (DIR/nodeI) by its pid file, or by the pid it was launched
# with when it died or hung before writing one; bounded by 30 s, then killed.
stop_server_in() {
  local nd=$1 pid
  pid=$(cat "$nd/mysqld.pid" 2>/dev/null || cat "$nd/launch.pid" 2>/dev/null || true)
  rm -f "$nd/launch.pid"
  [ -n "$pid" ] || return 0
  # A pid left from an earlier boot may belong to another program by now.
  tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "--datadir=$nd/data" \
    || { rm -f "$nd/mysqld.pid"; return 0; }
  kill "$pid" 2>/dev/null || { rm -f "$nd/mysqld.pid"; return 0; }
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || { rm -f "$nd/mysqld.pid"; return 0; }
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  rm -f "$nd/mysqld.pid"
}

# One statement text as the test user on 127.0.0.1:PORT; the values tab-separated, no header.
node_sql() {
  local port=$1; shift
  MYSQL_PWD=$password mariadb --no-defaults --protocol=tcp -h127.0.0.1 -P"$port" -uzeltest \
    --connect-timeout=2 -N -B -e "$*" 2>/dev/null
}

# A fresh random password: nothing built in.
new_password() { head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 20; }
