#!/usr/bin/env bash
# Installs both Debian packages with dpkg, as an administrator would, into a throwaway root: a
# copy-on-write overlay of this machine's own root, which already holds every dependency. Then
# starts the server with the installed unit's command line, as its user, and logs in to it over
# TLS with the installed shell and its installed defaults; upgrades and purges the server.
# check-packages.sh runs it in mount and network namespaces of its own (unshare): the overlay,
# the user the package adds and the port the server listens on vanish with them.
#
#   install-in-scratch-root.sh WORK_DIR DESKTOP_DEB SERVER_DEB DEMO_PASSWORDS
#
# Exits 3, having changed nothing, when this machine allows no such root (no overlay mount).
set -uo pipefail
work=$1
desktop=$2
server=$3
demo_passwords=$4
root=$work/root
mkdir -p "$work/upper" "$work/overlay-work" "$root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$work/upper,workdir=$work/overlay-work" "$root" 2>/dev/null || exit 3
mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" && mount -t tmpfs tmpfs "$root/tmp" &&
    mount -t tmpfs tmpfs "$root/run" && ip link set lo up || exit 3

failures=0
fail() { echo "FAIL (installed): $*" >&2; failures=$((failures + 1)); }
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"; }

cp "$desktop" "$root/tmp/desktop.deb"
cp "$server" "$root/tmp/server.deb"
cp "$demo_passwords" "$root/tmp/demo-users.ini"
# Triggers of other packages (the manual page index, the icon cache) are theirs to test.
if ! in_root dpkg --no-triggers -i /tmp/desktop.deb /tmp/server.deb >"$work/dpkg.log" 2>&1; then
    fail "dpkg cannot install the packages: $(cat "$work/dpkg.log")"
    exit 1
fi

unit=$root/usr/lib/systemd/system/menuapproval-server.service
user=$(sed -n 's/^User=//p' "$unit")
read -r -a exec_start < <(sed -n 's/^ExecStart=//p' "$unit")
in_root getent passwd "$user" >/dev/null || fail "the package did not create the service's user $user"
[ -L "$root/etc/systemd/system/multi-user.target.wants/menuapproval-server.service" ] ||
    fail "the package did not enable the service"
key=$(in_root stat -c '%U:%G %a' /etc/menuapproval/tls/server.key 2>&1)
[ "$key" = "root:$user 640" ] || fail "the key the package made is not root:$user 640: $key"

as_service() { chroot --userspec="$user:$user" "$root" env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8 "$@"; }
server_program=${exec_start[0]}

# The operator who logs in: one made with the server's own operator commands where the server
# has them, otherwise one of the demo data.
as_service "${exec_start[@]}" --init-demo --demo-passwords /tmp/demo-users.ini >"$work/init.log" 2>&1 ||
    fail "the installed server cannot write its database: $(cat "$work/init.log")"
operator=MATRIZ
password=$(sed -n 's/^MATRIZ=//p' "$demo_passwords")
if as_service "$server_program" --help 2>/dev/null | grep -q 'operator add'; then
    operator=PACOTE
    password=senha-do-pacote
    settings=("${exec_start[@]:1}") # the unit's own options: the same configuration file
    {
        printf '%s\n' "$password" |
            as_service "$server_program" operator add "$operator" "Operador do pacote" --head-office \
                --password-stdin "${settings[@]}" &&
            as_service "$server_program" operator link "$operator" 0001 "${settings[@]}" &&
            as_service "$server_program" operator list "${settings[@]}" | grep -q "$operator"
    } >"$work/operator.log" 2>&1 || fail "the installed operator commands fail: $(cat "$work/operator.log")"
else
    echo "the server has no operator commands: the demo operator $operator logs in" >&2
fi

# The server as systemd starts it: the unit's command line, as its user, with the installed
# configuration (127.0.0.1:50051, the certificate the package made), in this network namespace.
# (chroot itself, not a function's subshell, in the background: its pid is the server's, once
# chroot and env have made way for it.)
chroot --userspec="$user:$user" "$root" env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8 "${exec_start[@]}" \
    >"$work/server.log" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null' EXIT # a check that fails half-way leaves no server behind
listen=$(sed -n 's/^listen=//p' "$root/etc/menuapproval/appserver.ini")
handshake=
for _ in $(seq 100); do
    handshake=$(openssl s_client -connect "$listen" -alpn h2 -CAfile "$root/etc/menuapproval/tls/server.crt" \
        -verify_return_error </dev/null 2>&1) && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
done
grep -q "Verify return code: 0 (ok)" <<<"$handshake" ||
    fail "the installed server serves no TLS that its own certificate verifies: $(cat "$work/server.log") $handshake"

# The installed shell, with nothing but its installed defaults, logs in and opens the approval
# screen.
in_root mkdir -p -m 0700 /tmp/home /tmp/run
chroot "$root" env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8 HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/run \
    QT_QPA_PLATFORM=offscreen MENUAPPROVAL_PASSWORD="$password" menuapproval --operator "$operator" --open QMV31500 \
    >"$work/shell.log" 2>&1 &
shell_pid=$!
for _ in $(seq 100); do grep -q "metodo=OpenModule" "$work/server.log" && break; sleep 0.1; done
kill "$shell_pid" 2>/dev/null
wait "$shell_pid" 2>/dev/null
grep -q "operador=$operator .*metodo=Login .*resultado=OK" "$work/server.log" &&
    grep -q "operador=$operator modulo=QMV31500.rdmAprovCardMatr metodo=OpenModule .*resultado=OK" "$work/server.log" ||
    fail "the installed shell did not log in and open the approval screen: $(cat "$work/server.log" "$work/shell.log")"
kill -TERM "$server_pid" 2>/dev/null
wait "$server_pid"
status=$?
[ "$status" -eq 0 ] || fail "the installed server did not stop cleanly on SIGTERM (status $status)"

# An upgrade keeps the certificate; a purge removes the certificate the package made and keeps
# the database, which holds the company's approvals.
in_root dpkg --no-triggers -i /tmp/server.deb >"$work/upgrade.log" 2>&1 || fail "the upgrade fails: $(cat "$work/upgrade.log")"
[ -f "$root/etc/menuapproval/tls/server.key" ] || fail "the upgrade lost the certificate's key"
in_root dpkg --no-triggers --purge menuapproval-server >"$work/purge.log" 2>&1 || fail "the purge fails: $(cat "$work/purge.log")"
[ ! -e "$root/etc/menuapproval/tls/server.key" ] || fail "the purge left the key the package made"
[ -f "$root/var/lib/menuapproval/appserver.sqlite" ] || fail "the purge removed the database"

[ "$failures" -eq 0 ]
