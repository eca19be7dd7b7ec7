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
         lib/vandra/DOrAruzo.qmdl lib/vandra/vandra-report-prepare \
         lib/vandra/libvplatform.so.1 lib/vandra/libvplatformcore.so.1 \
         lib/vandra/libVandraCore.so.1 lib/vandra/libVandraGeneral.so.1 lib/vandra/libappserver.so \
         lib/vandra/transports/libvandratransport-local.so \
         share/applications/vandra.desktop share/icons/hicolor/48x48/apps/vandra.png \
         lib/systemd/system/vandra-appserver.service \
         share/doc/vandra-appserver/operations.md \
         share/vandra-appserver/vandra-appserver.default \
         share/man/man1/vandra.1.gz share/man/man1/vandra-appserver.1.gz; do
  [ -e "$root/$f" ] || fail "not installed: $f"
done
# Nothing of the tests or benchmarks is installed.
if find "$root" -name 'tst_*' -o -name 'bench_*' -o -name '*Pruebas*' | grep -q .; then
  fail "test files installed: $(find "$root" -name 'tst_*' -o -name '*Pruebas*' | head -3)"
fi
# The installed programs and plug-ins find our libraries in the installed tree,
# never in the build tree.
for f in bin/vandra bin/vandra-appserver lib/vandra/DOrAruzo.qmdl lib/vandra/vandra-report-prepare \
         lib/vandra/transports/libvandratransport-local.so; do
  out="$(env -u LD_LIBRARY_PATH ldd "$root/$f")"
  if grep -q 'not found' <<<"$out"; then fail "$f: $(grep 'not found' <<<"$out" | head -2)"; fi
  if grep -q "$build" <<<"$out"; then fail "$f resolves a library in the build tree"; fi
  core="$(awk '$1 == "libvplatformcore.so.1" {print $3}' <<<"$out")"
  [ -n "$core" ] && [ "$(realpath "$core")" = "$(realpath "$root/lib/vandra/libvplatformcore.so.1")" ] ||
    fail "$f does not load the installed libvplatformcore ($core)"
done
"$root/bin/vandra-appserver" init --demo "$work/demo.sqlite" >/dev/null || fail "installed vandra-appserver cannot create the demo database"

# Each program's manual page names every option its --help lists, and no
# other.
options() { grep -o -- '--[a-z][a-z-]*' | sort -u; }
for program in vandra vandra-appserver; do
  page="$root/share/man/man1/$program.1.gz"
  [ -e "$page" ] || { fail "no manual page for $program"; continue; }
  help="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/bin/$program" --help)" ||
    fail "$program --help failed"
  grep -q "^Uso: $program\b\|^  $program " <<<"$help" || fail "$program --help does not name the program: $(head -2 <<<"$help")"
  [ "$(grep -c '^Uso:' <<<"$help")" = 1 ] || fail "$program --help has more than one usage block"
  diff <(options <<<"$help") <(zcat "$page" | sed 's/\\-/-/g' | options) >"$work/options.diff" ||
    fail "$program: --help and the manual page differ in options: $(tr '\n' ' ' <"$work/options.diff")"
  "$root/bin/$program" --version | grep -q "^$program [0-9]" || fail "$program --version"
done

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
      grep -q 'qt6-translations-l10n' <<<"$depends" || fail "vandra lacks Qt's translations: $depends"
      for f in ./usr/bin/vandra ./usr/lib/vandra/DOrAruzo.qmdl ./usr/lib/vandra/vandra-report-prepare \
               ./usr/share/applications/vandra.desktop; do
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

# What Debian's own checker says of them: no error and no warning (the
# overrides the packages ship say why each is there).
changelog_version="$(sed -n '1s/^vandra (\([^)]*\)).*/\1/p' "$(dirname "$0")/../../packaging/debian/changelog")"
changelog_maintainer="$(sed -n 's/^ -- \(.*>\)  .*/\1/p' "$(dirname "$0")/../../packaging/debian/changelog" | head -1)"
for deb in "$work"/pkg/*.deb; do
  [ "$(dpkg-deb -f "$deb" Version)" = "$changelog_version" ] ||
    fail "$deb: version $(dpkg-deb -f "$deb" Version) is not the changelog's $changelog_version"
  [ "$(dpkg-deb -f "$deb" Maintainer)" = "$changelog_maintainer" ] ||
    fail "$deb: maintainer is not the changelog's $changelog_maintainer"
done
if command -v lintian >/dev/null 2>&1; then
  if ! lintian --fail-on error,warning --no-tag-display-limit "$work"/pkg/*.deb >"$work/lintian.log" 2>&1; then
    cat "$work/lintian.log"
    fail "lintian finds errors or warnings"
  fi
else
  fail "lintian is not installed (scripts/setup installs it)"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "install tree and packages: all checks passed"
