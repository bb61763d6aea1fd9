#!/usr/bin/env bash
# scripts/bootstrap and who owns what it writes:
#  - run as root in a tree that belongs to a user, it installs the missing
#    Debian packages as root and then installs the npm packages as the
#    tree's owner, with the owner's home for npm's cache; files an earlier
#    run as root left in node_modules/ go back to the owner; afterwards no
#    file in the tree belongs to root;
#  - run as root in root's own tree (CI's fresh clone), everything is root's;
#  - run by a user who has neither root nor sudo, with a package missing, it
#    stops and says what root has to run;
#  - run by the owner in a tree where an earlier run as root left files in
#    node_modules/, it stops and says to run it as root once, which mends it.
# The copy of the tree holds the real scripts; npm, node, apt-get and
# dpkg-query are stand-ins first on PATH that record who ran them, so no
# package is fetched or installed.
#
#   bootstrap_root_test.sh SOURCE_DIR       (as root; exits 77, skipped, otherwise)
set -euo pipefail

src=$(cd "$1" && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: this test needs root (it runs bootstrap as root and creates a throwaway user)"
  exit 77
fi

# Under /tmp whatever TMPDIR says: the throwaway user must be able to reach
# it (a TMPDIR under root's home would not do).
work=$(mktemp -d /tmp/qv-bootstrap-root.XXXXXX)
user=qvboot$$
cleanup() {
  userdel "$user" >/dev/null 2>&1 || true
  [ -n "${QV_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
useradd --no-create-home --home-dir "$work/home" --shell /bin/sh "$user"
mkdir -p "$work/home"
chown "$user:" "$work/home"
uid=$(id -u "$user")

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Stand-ins. dpkg-query says every package is installed except those listed
# in $work/missing that the stand-in apt-get has not installed yet.
bin=$work/bin
mkdir -p "$bin"
touch "$work/missing" "$work/apt-installed" "$work/calls"
chmod 666 "$work/calls"
cat >"$bin/dpkg-query" <<EOF
#!/bin/sh
for p in "\$@"; do
  case "\$p" in -*) continue ;; esac
  if grep -qx "\$p" "$work/missing" && ! grep -qx "\$p" "$work/apt-installed"; then
    printf '%s=not-installed ' "\$p"
  else
    printf '%s=installed ' "\$p"
  fi
done
EOF
cat >"$bin/apt-get" <<EOF
#!/bin/sh
echo "apt-get uid=\$(id -u) \$*" >>"$work/calls"
if [ "\$1" = install ]; then
  for p in "\$@"; do case "\$p" in -*|install) ;; *) echo "\$p" >>"$work/apt-installed" ;; esac; done
fi
EOF
# A node recent enough to be used as it is, so no runtime is fetched.
cat >"$bin/node" <<'EOF'
#!/bin/sh
[ "$1" = --version ] && { echo v22.12.0; exit 0; }
exit 1
EOF
# npm ci / install: records who ran it where, and leaves a node_modules as
# npm does (its record file and a package). Like npm, it says that a newer
# npm exists unless its update notifier is off.
cat >"$bin/npm" <<EOF
#!/bin/sh
echo "npm uid=\$(id -u) home=\$HOME dir=\$(basename "\$PWD") \$1" >>"$work/calls"
if [ "\${npm_config_update_notifier:-true}" != false ]; then
  printf '%s\n' "npm notice" "npm notice New minor version of npm available! 11.19.1 -> 11.21.3" \
    "npm notice To update run: npm install -g npm@11.21.3" "npm notice" >&2
fi
mkdir -p node_modules/some-package node_modules/.tmp
echo '{}' >node_modules/some-package/package.json
echo '{}' >node_modules/.package-lock.json
EOF
chmod 755 "$bin"/*

# copy_tree DIR: the scripts and the two npm projects, as a clone has them.
copy_tree() {
  mkdir -p "$1/scripts" "$1/ui" "$1/vendor" "$1/tools"
  cp "$src/scripts/bootstrap" "$src/scripts/node-runtime.sh" "$1/scripts/"
  cp -r "$src/tools/node-runtime" "$1/tools/"
  for d in ui vendor; do
    echo '{ "name": "stand-in", "private": true }' >"$1/$d/package.json"
    echo '{ "name": "stand-in", "lockfileVersion": 3, "packages": {} }' >"$1/$d/package-lock.json"
  done
}

# run_bootstrap TREE [AS_USER]: runs the copy's bootstrap with the stand-ins
# first on PATH; its output goes to $work/out.
run_bootstrap() {
  local status=0
  if [ -n "${2:-}" ]; then
    runuser -u "$2" -- env PATH="$3" "$1/scripts/bootstrap" >"$work/out" 2>&1 || status=$?
  else
    PATH="$bin:$PATH" "$1/scripts/bootstrap" >"$work/out" 2>&1 || status=$?
  fi
  return "$status"
}

# 1. Root in a user's tree, one Debian package missing, and what an earlier
# run as root left in ui/node_modules (the file the user's build then could
# not write).
tree=$work/user-tree
copy_tree "$tree"
mkdir -p "$tree/ui/node_modules/.tmp"
echo stale >"$tree/ui/node_modules/.tmp/tsconfig.app.tsbuildinfo"
chown -R "$user:" "$tree"
chown -R root:root "$tree/ui/node_modules"
echo minisign >"$work/missing"
: >"$work/calls"
if ! run_bootstrap "$tree"; then
  cat "$work/out" >&2
  fail "bootstrap as root in $user's tree failed"
fi
grep -q "^apt-get uid=0 install .*minisign" "$work/calls" || fail "the missing package was not installed as root: $(cat "$work/calls")"
for d in vendor ui; do
  grep -q "^npm uid=$uid home=$work/home dir=$d ci" "$work/calls" ||
    fail "npm ci in $d did not run as $user with $user's home: $(grep '^npm' "$work/calls" || echo 'npm never ran')"
done
! grep -q '^npm uid=0 ' "$work/calls" || fail "npm ran as root: $(grep '^npm uid=0 ' "$work/calls")"
owned_by_root=$(find "$tree" -uid 0)
[ -z "$owned_by_root" ] || fail "files of $user's tree belong to root after bootstrap as root: $owned_by_root"
[ -z "$(find "$tree/ui/node_modules" "$tree/vendor/node_modules" ! -uid "$uid")" ] ||
  fail "node_modules holds files that are not $user's: $(find "$tree/ui/node_modules" "$tree/vendor/node_modules" ! -uid "$uid")"
[ -f "$tree/vendor/node_modules/some-package/package.json" ] || fail "vendor/node_modules was not installed"
! grep -q 'npm notice' "$work/out" || fail "bootstrap let npm advise an update of npm: $(grep 'npm notice' "$work/out")"

# Run again as root: everything is there, nothing is installed.
: >"$work/calls"
run_bootstrap "$tree" || { cat "$work/out" >&2; fail "bootstrap as root, run again, failed"; }
[ ! -s "$work/calls" ] || fail "bootstrap run again installed something: $(cat "$work/calls")"
[ -z "$(find "$tree" -uid 0)" ] || fail "bootstrap run again left files of root in $user's tree"

# 2. Root in root's own tree (CI's fresh clone): npm runs as root.
tree=$work/root-tree
copy_tree "$tree"
: >"$work/missing"
: >"$work/calls"
run_bootstrap "$tree" || { cat "$work/out" >&2; fail "bootstrap as root in root's tree failed"; }
grep -q '^npm uid=0 .*dir=ui ci' "$work/calls" || fail "in root's own tree npm did not run as root: $(cat "$work/calls")"

# 3. A user without root and without sudo, a package missing: bootstrap
# stops and says what to run as root. PATH holds the system's commands
# (links to those of /usr/bin, which is also /bin on Debian 12) except sudo.
nosudo=$work/nosudo-bin
mkdir -p "$nosudo"
cp -s /usr/bin/* "$nosudo/" 2>/dev/null || true
rm -f "$nosudo/sudo"
tree=$work/plain-tree
copy_tree "$tree"
chown -R "$user:" "$tree"
printf '%s\n' minisign xdotool >"$work/missing"
: >"$work/apt-installed"
: >"$work/calls"
if run_bootstrap "$tree" "$user" "$bin:$nosudo"; then
  fail "bootstrap without root or sudo, with packages missing, succeeded"
fi
# Which packages are missing, then the one line for root; nothing claims
# an install that cannot happen.
grep -q '^bootstrap: these Debian packages are missing: minisign xdotool$' "$work/out" ||
  fail "bootstrap without root or sudo did not say which packages are missing: $(cat "$work/out")"
grep -q 'as root, run: *apt-get update && apt-get install -y minisign xdotool$' "$work/out" ||
  fail "bootstrap without root or sudo did not say what root has to run: $(cat "$work/out")"
! grep -q '^bootstrap: installing' "$work/out" || fail "bootstrap without root or sudo said it was installing: $(cat "$work/out")"
[ ! -s "$work/calls" ] || fail "bootstrap without root or sudo went on: $(cat "$work/calls")"

# 4. The owner, in a tree where an earlier run as root left files in
# ui/node_modules: bootstrap stops before npm and says to run it as root
# once; run so, it gives them back and the owner's next run goes through.
tree=$work/left-by-root
copy_tree "$tree"
chown -R "$user:" "$tree"
mkdir -p "$tree/ui/node_modules/.tmp"
echo stale >"$tree/ui/node_modules/.tmp/tsconfig.app.tsbuildinfo"
: >"$work/missing"
: >"$work/calls"
if run_bootstrap "$tree" "$user" "$bin:$PATH"; then
  fail "bootstrap as the owner, with files of root in ui/node_modules, succeeded"
fi
grep -q 'sudo ./scripts/bootstrap' "$work/out" || fail "bootstrap as the owner did not say to run it as root: $(cat "$work/out")"
[ ! -s "$work/calls" ] || fail "bootstrap as the owner went on: $(cat "$work/calls")"
run_bootstrap "$tree" || { cat "$work/out" >&2; fail "bootstrap as root in $user's tree with files of root in it failed"; }
run_bootstrap "$tree" "$user" "$bin:$PATH" || { cat "$work/out" >&2; fail "bootstrap as the owner after the run as root failed"; }
[ -z "$(find "$tree" -uid 0)" ] || fail "files of root are left in $user's tree: $(find "$tree" -uid 0)"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "bootstrap as root: all checks passed"
