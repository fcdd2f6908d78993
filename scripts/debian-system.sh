#!/usr/bin/env bash
# Runs a command of this checkout inside a fresh Debian system of another (or
# the same) release, as root:
#
#   scripts/debian-system.sh [--dir DIR] [--keep] RELEASE [COMMAND...]
#
# RELEASE is bookworm (12) or trixie (13). The system is made with mmdebstrap
# (minbase) from the Debian archives this machine itself installs from, into
# a new folder under /var/tmp that is removed at the end, or into DIR (an
# existing system in DIR is used as it is; --keep keeps it). This checkout's
# files, committed or not, are copied to /dulbet inside it.
#
# COMMAND runs in /dulbet there, in namespaces of its own (mounts, processes,
# host name, IPC, network) with its own /proc, /dev, /sys, /tmp and /run, so
# that its X servers, buses and screen readers never meet the machine's. Its
# network is loopback alone: apt reaches the archives through relays (a
# socket in the system's folder for each archive's host, whose name its
# /etc/hosts gives a loopback address). The default COMMAND is the README's
# test command. The mounts live in the namespace and go with it, on every
# exit.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  echo "usage: $0 [--dir DIR] [--keep] RELEASE [COMMAND...]" >&2
  exit 2
}
dir=
keep=
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=${2:?}; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) usage ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || usage
case "$1" in
  bookworm|12) release=bookworm ;;
  trixie|13) release=trixie ;;
  *) echo "debian-system: no Debian release '$1' that dulbet knows (bookworm or trixie)" >&2; exit 2 ;;
esac
shift
if [ $# -eq 0 ]; then
  # The README's test command, word for word.
  set -- bash -c "$(sed -n '/^```sh$/{n;/ctest/p}' "$top/README.md" | head -n 1)"
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "debian-system: run as root (it makes a system and enters it)" >&2
  exit 1
fi
for tool in mmdebstrap socat; do
  command -v "$tool" >/dev/null ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$tool" >&2
done

# The archives: the ones this machine's own Debian entries name, with the
# other release's suites.
repo() { # The archive of the given label this machine installs from
  apt-get indextargets --format '$(REPO_URI)' 'Origin: Debian' "Label: $1" 'Target-Of: deb' | sort -u | head -n 1
}
main=$(repo Debian)
security=$(repo Debian-Security)
if [ -z "$main" ]; then
  echo "debian-system: apt's sources name no Debian archive to make the system from" >&2
  exit 1
fi
sources=("deb ${main} ${release} main" "deb ${main} ${release}-updates main")
[ -z "$security" ] || sources+=("deb ${security} ${release}-security main")

made=
cleanup() {
  if [ -n "$made" ] && [ -z "$keep" ]; then
    # The mounts were the namespace's alone; none may be left before removing.
    if grep -q " ${made}/" /proc/self/mountinfo; then
      echo "debian-system: ${made} still has mounts; left in place" >&2
    else
      rm -rf --one-file-system "$made"
    fi
  fi
}
trap cleanup EXIT
if [ -z "$dir" ]; then
  dir=$(mktemp -d /var/tmp/dulbet-"$release".XXXXXX)
  made=$dir
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
if [ ! -e "$dir/etc/debian_version" ]; then
  [ -n "$made" ] || made=$dir
  echo "debian-system: making Debian ${release} in ${dir}" >&2
  mmdebstrap --quiet --variant=minbase "$release" "$dir" "${sources[@]}"
fi

# The checkout, as a clone with the working tree's files over it (the tests
# list the source with git).
mkdir -p "$dir/dulbet"
if [ ! -d "$dir/dulbet/.git" ]; then
  git clone --quiet --no-hardlinks "$top" "$dir/dulbet"
fi
(cd "$top" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf -) | tar -C "$dir/dulbet" -xf -

# The system reaches the archives it installs from, and nothing else: in its
# own network namespace each archive's host name stands in /etc/hosts for a
# loopback address of the system's, where a relay listens on the archive's
# port and hands the traffic to a socket in the system's folder, which this
# machine joins to the archive. apt there uses the archives' own addresses,
# as the sources name them.
relay=/var/lib/dulbet-relay
rm -rf "${dir:?}$relay"
mkdir -p "$dir$relay"
rm -f "$dir/etc/apt/apt.conf.d/00dulbet-relay" # what an older run of this script left
hosts=()
for uri in "$main" "$security"; do
  [ -n "$uri" ] || continue
  if [ "${uri%%://*}" != http ]; then
    echo "debian-system: only archives reached by plain http can be relayed, not $uri" >&2
    exit 1
  fi
  h=${uri#*://}
  h=${h%%/*}
  case " ${hosts[*]} " in *" $h "*) ;; *) hosts+=("$h") ;; esac
done
relays=()
names=$dir/etc/hosts
touch "$names"
sed -i '/# dulbet-relay$/d' "$names"
grep -qw localhost "$names" || printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >>"$names"
for i in "${!hosts[@]}"; do
  h=${hosts[$i]}
  port=80
  case "$h" in *:*) port=${h##*:}; h=${h%:*} ;; esac
  # The relay's own loopback address (127.0.0.1 stays the system's
  # localhost) and the archive's port name its socket.
  at=127.0.0.$((i + 2))_$port
  socat "UNIX-LISTEN:$dir$relay/$at.sock,fork,mode=600" "TCP:$h:$port" &
  relays+=($!)
  printf '%s\t%s # dulbet-relay\n' "${at%_*}" "$h" >>"$names"
done
rm -f "$dir/etc/resolv.conf"
: >"$dir/etc/resolv.conf" # nothing to ask a name server: the archives' names are in /etc/hosts

# Mounts and devices of the system's own, made inside its mount namespace.
setup=$(cat <<'SETUP'
set -e
r=$1 relay=$2 release=$3
shift 3
# The system's root is a mount of its own, as a machine's is: a namespace
# made inside it can then change how its mounts propagate.
mount --bind "$r" "$r"
mount -t proc proc "$r/proc"
mount -t sysfs -o ro sysfs "$r/sys"
mount -t tmpfs -o mode=755,nosuid dev "$r/dev"
for n in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
  IFS=: read -r name major minor <<<"$n"
  mknod -m 666 "$r/dev/$name" c "$major" "$minor"
done
mkdir "$r/dev/pts" "$r/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$r/dev/pts"
ln -s pts/ptmx "$r/dev/ptmx"
mount -t tmpfs -o mode=1777,nosuid,nodev shm "$r/dev/shm"
ln -s /proc/self/fd "$r/dev/fd"
ln -s /proc/self/fd/0 "$r/dev/stdin"
ln -s /proc/self/fd/1 "$r/dev/stdout"
ln -s /proc/self/fd/2 "$r/dev/stderr"
mount -t tmpfs -o mode=1777,nosuid,nodev tmp "$r/tmp"
mount -t tmpfs -o mode=755,nosuid,nodev run "$r/run"
mkdir -p "$r/run/lock"
chmod 1777 "$r/run/lock"
# What logind keeps of a machine with nobody logged in: WirePlumber 0.4
# (Debian 12) watches it, and stops where it is missing.
mkdir -p "$r/run/systemd/seats" "$r/run/systemd/sessions" "$r/run/systemd/users"
ip link set lo up
for sock in "$r$relay"/*.sock; do
  [ -e "$sock" ] || continue
  at=$(basename "$sock" .sock)
  socat "TCP-LISTEN:${at##*_},bind=${at%_*},reuseaddr,fork" "UNIX-CONNECT:$sock" &
done
hostname "dulbet-$release"
# This shell stays the namespace's first process, below which the command
# runs: it reaps what the command's children leave behind.
chroot "$r" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" ${CI:+CI="$CI"} \
  /bin/sh -c 'cd /dulbet && exec "$@"' sh "$@" || status=$?
exit "${status:-0}"
SETUP
)
status=0
unshare --mount --propagation private --pid --fork --uts --ipc --net \
  bash -c "$setup" setup "$dir" "$relay" "$release" "$@" || status=$?
kill "${relays[@]}" 2>/dev/null || true
wait 2>/dev/null || true
exit "$status"
