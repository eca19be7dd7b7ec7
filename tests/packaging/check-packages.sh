#!/usr/bin/env bash
# Installs the build into a throwaway prefix and builds the Debian packages in
# a throwaway folder, then checks both. Usage: check-packages.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# 1. The install tree.
cmake --install "$build" --prefix "$work/root" >/dev/null
root="$work/root"
for f in bin/vandra bin/vandra-appserver \
         lib/vandra/DOrAruzo.qmdl lib/vandra/libvplatform.so.1 lib/vandra/libvplatformcore.so.1 \
         lib/vandra/libVandraCore.so.1 lib/vandra/libVandraGeneral.so.1 lib/vandra/libappserver.so \
         lib/vandra/transports/libvandratransport-local.so \
         share/applications/vandra.desktop share/icons/hicolor/48x48/apps/vandra.png \
         lib/systemd/system/vandra-appserver.service \
         share/doc/vandra-appserver/operations.md \
         share/doc/vandra-appserver/examples/vandra-appserver.default; do
  [ -e "$root/$f" ] || fail "not installed: $f"
done
# Nothing of the tests or benchmarks is installed.
if find "$root" -name 'tst_*' -o -name 'bench_*' -o -name '*Pruebas*' | grep -q .; then
  fail "test files installed: $(find "$root" -name 'tst_*' -o -name '*Pruebas*' | head -3)"
fi
# The installed programs and plug-ins find our libraries in the installed tree,
# never in the build tree.
for f in bin/vandra bin/vandra-appserver lib/vandra/DOrAruzo.qmdl \
         lib/vandra/transports/libvandratransport-local.so; do
  out="$(env -u LD_LIBRARY_PATH ldd "$root/$f")"
  if grep -q 'not found' <<<"$out"; then fail "$f: $(grep 'not found' <<<"$out" | head -2)"; fi
  if grep -q "$build" <<<"$out"; then fail "$f resolves a library in the build tree"; fi
  core="$(awk '$1 == "libvplatformcore.so.1" {print $3}' <<<"$out")"
  [ -n "$core" ] && [ "$(realpath "$core")" = "$(realpath "$root/lib/vandra/libvplatformcore.so.1")" ] ||
    fail "$f does not load the installed libvplatformcore ($core)"
done
"$root/bin/vandra-appserver" init --demo "$work/demo.sqlite" >/dev/null || fail "installed vandra-appserver cannot create the demo database"

# 2. The packages.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
for p in vandra vandra-common vandra-appserver; do
  deb="$(ls "$work"/pkg/${p}_*.deb 2>/dev/null | head -1)"
  if [ -z "$deb" ]; then fail "no package $p"; continue; fi
  [ "$(dpkg-deb -f "$deb" Package)" = "$p" ] || fail "$deb: Package is not $p"
  depends="$(dpkg-deb -f "$deb" Depends)"
  contents="$(dpkg-deb -c "$deb" | awk '{print $6}')"
  case "$p" in
    vandra)
      grep -q 'vandra-common (= ' <<<"$depends" || fail "vandra does not depend on vandra-common: $depends"
      grep -q 'libqt6widgets6' <<<"$depends" || fail "vandra lacks its Qt Widgets dependency: $depends"
      grep -q 'fonts-liberation2' <<<"$depends" || fail "vandra lacks its fonts: $depends"
      for f in ./usr/bin/vandra ./usr/lib/vandra/DOrAruzo.qmdl ./usr/share/applications/vandra.desktop; do
        grep -qx "$f" <<<"$contents" || fail "vandra lacks $f"
      done
      grep -q 'vandra-appserver' <<<"$contents" && fail "vandra holds server files"
      ;;
    vandra-common)
      grep -q 'libqt6core6' <<<"$depends" || fail "vandra-common lacks its Qt Core dependency: $depends"
      grep -q 'libqt6widgets6\|libqt6gui6' <<<"$depends" && fail "vandra-common depends on a GUI library: $depends"
      grep -qx './usr/lib/vandra/libvplatformcore.so.1' <<<"$contents" || fail "vandra-common lacks libvplatformcore"
      ;;
    vandra-appserver)
      grep -q 'vandra-common (= ' <<<"$depends" || fail "vandra-appserver does not depend on vandra-common: $depends"
      grep -q 'libqt6sql6-psql' <<<"$depends" || fail "vandra-appserver lacks the PostgreSQL driver: $depends"
      grep -q 'adduser' <<<"$depends" || fail "vandra-appserver lacks adduser: $depends"
      grep -q 'libqt6widgets6\|libqt6gui6' <<<"$depends" && fail "vandra-appserver depends on a GUI library: $depends"
      for f in ./usr/bin/vandra-appserver ./usr/lib/systemd/system/vandra-appserver.service; do
        grep -qx "$f" <<<"$contents" || fail "vandra-appserver lacks $f"
      done
      mkdir -p "$work/ctl"
      dpkg-deb -e "$deb" "$work/ctl"
      grep -q 'adduser --system' "$work/ctl/postinst" || fail "postinst does not create the system user"
      ;;
  esac
done

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "install tree and packages: all checks passed"
