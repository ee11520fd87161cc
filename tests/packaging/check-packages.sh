#!/usr/bin/env bash
# Makes both Debian packages from a build tree, checks them with lintian, unpacks them into a
# scratch root, and checks that every file the programs load is inside a package at the path the
# programs look for it: their libraries, the screen packages and language modules in the shell's
# package folder, the folders the shell's installed settings name, the desktop entry's program
# and icon, the service's program, configuration and data folder. Runs the unpacked programs
# themselves. Where this machine allows a throwaway root (root, mount and network namespaces,
# overlayfs), installs both packages there with dpkg and logs in to the server started as its
# unit starts it (install-in-scratch-root.sh); elsewhere it does so from the unpacked tree.
#
#   check-packages.sh BUILD_DIR [--screen PACKAGE_FILE]... [--module LANGUAGE_MODULE_FILE]...
#                     [--report DEFINITION_FILE]...
set -uo pipefail
source=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
shift
screens=()
modules=()
reports=()
while [ $# -ge 2 ]; do
    case "$1" in
        --screen) screens+=("$2") ;;
        --module) modules+=("$2") ;;
        --report) reports+=("$2") ;;
        *) echo "check-packages.sh: unknown argument $1" >&2; exit 2 ;;
    esac
    shift 2
done

# Every screen package the build writes to its package folder is one the install registers.
for built in "$build"/lib/packages/lib*.so; do
    [ -e "$built" ] || continue
    f=$(basename "$built")
    [[ " ${screens[*]} " == *" $f "* ]] || { echo "FAIL: $f is built as a screen package but not installed as one (install_screen_package)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack could not make the packages" >&2
    exit 1
fi
desktop=$(ls "$work"/out/menuapproval-desktop_*.deb 2>/dev/null)
server=$(ls "$work"/out/menuapproval-server_*.deb 2>/dev/null)
[ -f "$desktop" ] && [ -f "$server" ] || { echo "FAIL: cpack made no desktop and server packages" >&2; ls "$work/out" >&2; exit 1; }

# What a Debian maintainer checks first: no lintian error nor warning. The overrides a package
# ships (/usr/share/lintian/overrides) say why each tag they silence is right.
if command -v lintian >/dev/null; then
    lintian --fail-on error,warning "$desktop" "$server" >"$work/lintian.log" 2>&1 ||
        fail "lintian: $(grep -v 'running with root privileges' "$work/lintian.log")"
else
    fail "lintian is not installed (scripts/install-deps installs it)"
fi

# The declared dependencies: what the programs link (found by dpkg-shlibdeps) and what they
# load by name.
depends_on() { # DEB PACKAGE...
    local deb=$1 field
    shift
    field=$(dpkg-deb -f "$deb" Depends)
    for p in "$@"; do
        grep -Eq "(^|, )${p//+/\\+}( |,|$)" <<<"$field" || fail "$(basename "$deb") does not depend on $p (Depends: $field)"
    done
}
depends_on "$desktop" libqt6gui6 libqt6widgets6 libqt6uitools6 libqt6printsupport6 libqt6sql6-sqlite libgrpc++1.51 \
    fonts-liberation fonts-liberation2 fonts-dejavu-core qt6-translations-l10n
depends_on "$server" libqt6core6 libqt6sql6-sqlite libqt6sql6-psql libsodium23 adduser openssl

# Secrets are readable by root only.
secrets=$(dpkg-deb -c "$server" | grep ' ./etc/menuapproval/appserver.env$')
grep -q '^-rw------- root/root ' <<<"$secrets" || fail "the server's secrets file is not root's alone: $secrets"

# The two packages install side by side: no file in both.
files_of() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sort; }
shared=$(comm -12 <(files_of "$desktop") <(files_of "$server"))
[ -z "$shared" ] || fail "files in both packages: $shared"

root=$work/root
dpkg-deb -x "$desktop" "$root"
dpkg-deb -x "$server" "$root"
mkdir -p "$work/control-server"
dpkg-deb -e "$server" "$work/control-server"

# Every program and library finds every library it links, the private ones inside the root.
while IFS= read -r elf; do
    out=$(ldd "$elf" 2>&1)
    grep -q "not found" <<<"$out" && fail "${elf#$root}: $(grep 'not found' <<<"$out" | tr -s ' \t' ' ')"
    dir=$(dirname "$elf")
    for private in $(ls "$dir" "$dir/lib" "$dir/../lib" 2>/dev/null | grep '^lib.*\.so$'); do
        line=$(grep " $private => " <<<"$out") || continue
        grep -q "=> $root/" <<<"$line" || fail "${elf#$root} loads $private from outside the package: $line"
    done
done < <(find "$root" -type f \( -name '*.so' -o -perm -u+x \) -exec sh -c 'head -c4 "$1" | grep -q ELF' _ {} \; -print)

# The shell: started from the root, it reads its installed defaults at the path the package
# puts them, and every folder they name holds what the shell loads from it. --check-config prints
# the settings also when it finds problems; those of the installed paths (the CA file the server's
# package makes, the folders outside this root) are the installed machine's, not this root's.
export QT_QPA_PLATFORM=offscreen HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
shell_link=$root/usr/bin/menuapproval
[ -L "$shell_link" ] || fail "no /usr/bin/menuapproval"
shell=$(cd "$(dirname "$shell_link")" && realpath -m "$(readlink "$shell_link")")
[ -x "$shell" ] || fail "/usr/bin/menuapproval points at no program"
if report=$("$shell" --check-config 2>"$work/shell.err") || grep -q '^problema: ' <<<"$report"; then
    system_file=$(sed -n '1s/^arquivo de configuração: \([^ ]*\).*/\1/p' <<<"$report")
    [ -n "$system_file" ] && [ -f "$root$system_file" ] || fail "the shell reads its defaults from '$system_file', which no package holds"
else
    fail "the unpacked shell does not start: $(cat "$work/shell.err")"
fi
if report=$("$shell" --settings "$root/etc/menuapproval/shell.ini" --check-config 2>"$work/shell.err") ||
    grep -q '^problema: ' <<<"$report"; then
    while read -r setting folder; do
        [ -d "$root$folder" ] && [ -n "$(ls -A "$root$folder")" ] || fail "$setting names $folder, which no package fills"
    done < <(sed -n 's|^\([a-z]*/folder\) = \(/[^ ]*\) (arquivo.*|\1 \2|p' <<<"$report")
    package_dir=$(sed -n 's|^packages/folder = \(/[^ ]*\) (arquivo.*|\1|p' <<<"$report")
    [ -n "$package_dir" ] || fail "the installed defaults name no package folder: $report"
    for f in "${screens[@]}" "${modules[@]}"; do
        [ -f "$root$package_dir/$f" ] || fail "$f is not in the shell's package folder $package_dir"
    done
else
    fail "the unpacked shell refuses its installed defaults: $(cat "$work/shell.err")"
fi
# The unpacked shell reads the info table of every screen package and every report definition
# in the unpacked folders.
report_dir=$(sed -n 's|^reports/folder = \(/[^ ]*\) (arquivo.*|\1|p' <<<"$report")
if report=$("$shell" --settings "$root/etc/menuapproval/shell.ini" --packages "$root$package_dir" \
    --reports "$root$report_dir" --insecure --check-config 2>"$work/shell.err"); then
    for f in "${screens[@]}"; do
        grep -q "^tela .*($f)$" <<<"$report" || fail "the shell finds no screen in $f: $report"
    done
    for f in "${reports[@]}"; do
        grep -q "^relatório .*($f)$" <<<"$report" || fail "the shell finds no report definition $f in $report_dir: $report"
    done
else
    fail "the unpacked shell cannot read its screen packages: $report $(cat "$work/shell.err")"
fi

entry=$root/usr/share/applications/menuapproval.desktop
if [ -f "$entry" ]; then
    exec_path=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [ -e "$root$exec_path" ] || fail "the desktop entry starts $exec_path, which no package holds"
    grep -q '^Comment=.*cardápios' "$entry" || fail "the desktop entry has no Portuguese comment"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    ls "$root"/usr/share/icons/hicolor/*/apps/"$icon".* >/dev/null 2>&1 || fail "no icon '$icon' for the desktop entry"
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$entry" || fail "the desktop entry is not valid"
    fi
else
    fail "no desktop entry"
fi

# The unpacked certificate maker makes a pair that the unpacked server serves TLS with, and that
# verifies against the certificate as the shells' CA file; the unpacked shell, with its installed
# defaults and the unpacked folders, logs in to it and opens the approval screen.
login_from_unpacked_tree() {
    if "$root$(dirname "$exec_path")/make-tls-cert" "$work/tls" 127.0.0.1; then
        "$root$exec_path" --config "$root$config_file" --database "$work/tls.sqlite" --init-demo \
            --demo-passwords "$source/scripts/demo-users.ini" >/dev/null
        "$root$exec_path" --config "$root$config_file" --database "$work/tls.sqlite" --listen 127.0.0.1:0 \
            --port-file "$work/port" --tls-cert "$work/tls/server.crt" --tls-key "$work/tls/server.key" \
            >"$work/tls-server.log" 2>&1 &
        server_pid=$!
        for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
        handshake=$(openssl s_client -connect "127.0.0.1:$(cat "$work/port" 2>/dev/null)" -alpn h2 \
            -CAfile "$work/tls/server.crt" -verify_return_error </dev/null 2>&1)
        grep -q "Verify return code: 0 (ok)" <<<"$handshake" ||
            fail "the unpacked server serves no verified TLS: $(cat "$work/tls-server.log") $handshake"
        password=$(sed -n 's/^MATRIZ=//p' "$source/scripts/demo-users.ini")
        MENUAPPROVAL_PASSWORD=$password "$shell" --settings "$root/etc/menuapproval/shell.ini" \
            --packages "$root$package_dir" --reports "$root$report_dir" --ca-file "$work/tls/server.crt" \
            --server "127.0.0.1:$(cat "$work/port")" --operator MATRIZ --open QMV31500 >"$work/shell.log" 2>&1 &
        shell_pid=$!
        for _ in $(seq 100); do grep -q "metodo=OpenModule" "$work/tls-server.log" && break; sleep 0.1; done
        kill "$shell_pid" 2>/dev/null
        wait "$shell_pid" 2>/dev/null
        grep -q "operador=MATRIZ .*metodo=Login .*resultado=OK" "$work/tls-server.log" &&
            grep -q "operador=MATRIZ modulo=QMV31500.rdmAprovCardMatr metodo=OpenModule .*resultado=OK" \
                "$work/tls-server.log" ||
            fail "the unpacked shell did not log in and open the approval screen: $(cat "$work/tls-server.log" "$work/shell.log")"
        kill "$server_pid" 2>/dev/null
        wait "$server_pid" 2>/dev/null
    else
        fail "the unpacked certificate maker fails"
    fi
}

# The server: the service starts the program with the configuration file it holds, as the user
# the package creates, on a database in the service's own data folder.
unit=$root/usr/lib/systemd/system/menuapproval-server.service
if [ -f "$unit" ]; then
    read -r exec_path config_option config_file < <(sed -n 's/^ExecStart=//p' "$unit")
    [ -x "$root$exec_path" ] || fail "the service starts $exec_path, which no package holds"
    [ "$config_option" = "--config" ] && [ -f "$root$config_file" ] || fail "the service reads $config_file, which no package holds"
    grep -qx 'Type=notify' "$unit" || fail "the service is not Type=notify: systemd cannot tell when the server listens"
    # The sandbox: systemd rates the unit's exposure 4.0 or better (systemd 250 and later rate a
    # unit file offline).
    if systemd-analyze --help 2>/dev/null | grep -q -- '--offline'; then
        systemd-analyze security --offline=yes --threshold=40 "$unit" >"$work/security.log" 2>&1 ||
            fail "systemd rates the service's exposure above 4.0: $(tail -1 "$work/security.log")"
    fi
    user=$(sed -n 's/^User=//p' "$unit")
    grep -q "^user=$user$" "$work/control-server/postinst" || fail "the package does not create the service's user '$user'"
    state=/var/lib/$(sed -n 's/^StateDirectory=//p' "$unit")
    # The certificate the package makes on installation and the data folder are the installed
    # machine's: the only problems the check may find here.
    if report=$("$root$exec_path" --config "$root$config_file" --check-config 2>"$work/server.err") ||
        grep -q '^problema: ' <<<"$report"; then
        database=$(sed -n 's|^database/file = \(/[^ ]*\) (arquivo.*|\1|p' <<<"$report")
        [ "$(dirname "$database")" = "$state" ] || fail "the database '$database' is outside the service's data folder $state"
        [ -d "$root$state" ] || fail "no package holds the data folder $state"
        certificate=$(sed -n 's|^tls/certificate = \(/[^ ]*\) (arquivo.*|\1|p' <<<"$report")
        key=$(sed -n 's|^tls/key = \(/[^ ]*\) (arquivo.*|\1|p' <<<"$report")
        tls=$(sed -n 's/^ *tls=//p' "$work/control-server/postinst")
        [ -n "$tls" ] && [ "$certificate" = "$tls/server.crt" ] && [ "$key" = "$tls/server.key" ] ||
            fail "the server's certificate '$certificate' and key '$key' are not the pair the package makes in '$tls'"
        unexpected=$(grep '^problema: ' <<<"$report" | grep -v -e "$tls/server\.\(crt\|key\) " -e " $state[/ ]")
        [ -z "$unexpected" ] || fail "the unpacked server finds problems beyond the installed paths: $unexpected"
    else
        fail "the unpacked server refuses its installed configuration: $(cat "$work/server.err")"
    fi
    # Installed in a throwaway root where this machine allows one, else run from the unpacked tree.
    installed=3
    if [ "$(id -u)" -eq 0 ] && command -v ip >/dev/null && command -v chroot >/dev/null &&
        unshare --mount --net true 2>/dev/null; then
        unshare --mount --net --propagation private bash "$source/tests/packaging/install-in-scratch-root.sh" \
            "$work/installed" "$desktop" "$server" "$source/scripts/demo-users.ini"
        installed=$?
    fi
    case $installed in
        0) ;;
        3) echo "no throwaway root on this machine: the programs run from the unpacked packages" >&2
           login_from_unpacked_tree ;;
        *) fail "the installed packages do not work together (above)" ;;
    esac
    printf '[passwords]\nMEDICAO=x\n' >"$work/passwords.ini"
    "$root$exec_path" --config "$root$config_file" --database "$work/new.sqlite" --init-large-month 1 \
        --demo-passwords "$work/passwords.ini" >"$work/server.log" 2>&1 ||
        fail "the unpacked server cannot create its database: $(cat "$work/server.log")"
else
    fail "no systemd unit"
fi

# On a machine with Debian's package lists: apt, told that nothing is installed, finds every
# dependency of both packages in the archive, as on a fresh machine.
if command -v apt-get >/dev/null && ls /var/lib/apt/lists/ 2>/dev/null | grep -q '_Packages'; then
    : >"$work/empty-status"
    if apt-get -s -o Dir::State::status="$work/empty-status" install "$desktop" "$server" >"$work/apt.log" 2>&1; then
        for p in libqt6sql6-sqlite libqt6sql6-psql libqt6widgets6 adduser; do
            grep -q "^Inst $p " "$work/apt.log" || fail "apt would not install $p on a fresh machine"
        done
    else
        fail "apt cannot install the packages on a fresh machine: $(tail -20 "$work/apt.log")"
    fi
else
    echo "no Debian package lists (apt-get update): the dependencies were not resolved" >&2
fi

[ "$failures" -eq 0 ] || exit 1
echo "both packages hold every file the programs load, at the paths they look for it"
