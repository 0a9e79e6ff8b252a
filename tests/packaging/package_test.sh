#!/usr/bin/env bash
# Builds the Debian packages from a build folder and checks what they hold:
# velatrix-cli (the command-line program, with no Qt in its Depends) and,
# when the desktop program is built, velatrix (which must depend on
# velatrix-cli of the same version and name the Qt 6 runtime): exactly the
# files each should install, the control fields, a desktop entry and
# AppStream metainfo that validate, manual pages that render cleanly and
# mention every option, examples equal to the sources, icons of the size
# their folder says, and packaged programs that report the project version.
#
#   package_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION DESKTOP(0|1)
#
# Exit status 77 (a skip for CTest) when a checking tool is missing.
set -euo pipefail

cpack=$1 build=$2 source=$3 version=$4 desktop=$5

for tool in dpkg-deb dpkg-shlibdeps file desktop-file-validate appstreamcli groff; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (bash scripts/setup.sh installs it)"
    exit 77
  fi
done

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack could not build the package"
  exit 1
fi
arch=$(dpkg --print-architecture)
cli_deb=$work/out/velatrix-cli_${version}_${arch}.deb
app_deb=$work/out/velatrix_${version}_${arch}.deb
expected_debs=1
[ "$desktop" = 1 ] && expected_debs=2
debs=$(find "$work/out" -maxdepth 1 -name '*.deb' | wc -l)
if [ ! -f "$cli_deb" ] || { [ "$desktop" = 1 ] && [ ! -f "$app_deb" ]; } || [ "$debs" -ne "$expected_debs" ]; then
  ls "$work/out"
  echo "FAIL: expected velatrix-cli_${version}_${arch}.deb$([ "$desktop" = 1 ] && echo " and velatrix_${version}_${arch}.deb") only"
  exit 1
fi

# --- control fields -------------------------------------------------------
field() { dpkg-deb -f "$1" "$2"; }
# "name (>= version)" from dpkg-shlibdeps; a bare name would mean the
# dependencies were not computed from the programs.
has_dep() { grep -Eq "(^|, )${2//+/\\+}(:[a-z0-9]+)? \(${3:->=} " <<<"$1"; }
check_control() {
  local deb=$1 package=$2
  [ "$(field "$deb" Package)" = "$package" ] || fail "Package is '$(field "$deb" Package)', not $package"
  [ "$(field "$deb" Version)" = "$version" ] || fail "$package: Version is '$(field "$deb" Version)', not $version"
  [ "$(field "$deb" Architecture)" = "$arch" ] || fail "$package: Architecture is '$(field "$deb" Architecture)'"
  [ -n "$(field "$deb" Maintainer)" ] || fail "$package: no Maintainer"
  [ -n "$(field "$deb" Description)" ] || fail "$package: no Description"
}
check_control "$cli_deb" velatrix-cli
cli_depends=$(field "$cli_deb" Depends)
for lib in libc6 libstdc++6; do
  has_dep "$cli_depends" "$lib" || fail "velatrix-cli: Depends lacks '$lib (>= ...)': $cli_depends"
done
! grep -qi 'qt' <<<"$cli_depends" || fail "velatrix-cli depends on Qt: $cli_depends"
if [ "$desktop" = 1 ]; then
  check_control "$app_deb" velatrix
  app_depends=$(field "$app_deb" Depends)
  for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6; do
    has_dep "$app_depends" "$lib" || fail "velatrix: Depends lacks '$lib (>= ...)': $app_depends"
  done
  grep -Eq "(^|, )velatrix-cli \(= ${version//./\\.}\)" <<<"$app_depends" ||
    fail "velatrix does not depend on velatrix-cli $version exactly: $app_depends"
fi

# --- the file lists ---------------------------------------------------------
check_files() {
  local deb=$1 package=$2 expected=$3
  dpkg-deb -c "$deb" >"$work/listing"
  # Every entry belongs to root and no file is writable by others.
  awk '$2 != "root/root" || $1 ~ /^.{8}w/ { print }' "$work/listing" >"$work/bad-owner"
  [ ! -s "$work/bad-owner" ] || fail "$package: entries not root-owned or world-writable:
$(cat "$work/bad-owner")"
  awk '$1 ~ /^-/ { sub(/^\./, "", $6); print $6 }' "$work/listing" | sort >"$work/files"
  sort <"$expected" >"$work/expected"
  diff -u "$work/expected" "$work/files" >"$work/files.diff" ||
    fail "$package: files differ from the expected list (- missing, + extra):
$(cat "$work/files.diff")"
  for program in $(grep '^/usr/bin/' "$work/expected"); do
    awk -v p=".$program" '$1 == "-rwxr-xr-x" && $6 == p { found = 1 } END { exit !found }' "$work/listing" ||
      fail "$program is not an executable with mode -rwxr-xr-x"
  done
  file_count=$((file_count + $(wc -l <"$work/files")))
}
file_count=0
{
  printf '%s\n' /usr/bin/velatrix-cli /usr/share/man/man1/velatrix-cli.1.gz /usr/share/doc/velatrix-cli/copyright \
    /usr/share/doc/velatrix-cli/grading.md
  (cd "$source/examples" && find . -type f | sed 's|^\.|/usr/share/doc/velatrix-cli/examples|')
} >"$work/cli-expected"
check_files "$cli_deb" velatrix-cli "$work/cli-expected"
if [ "$desktop" = 1 ]; then
  {
    printf '%s\n' /usr/bin/velatrix \
      /usr/share/applications/org.velatrix.Velatrix.desktop \
      /usr/share/metainfo/org.velatrix.Velatrix.metainfo.xml \
      /usr/share/mime/packages/velatrix.xml \
      /usr/share/man/man1/velatrix.1.gz /usr/share/doc/velatrix/copyright
    (cd "$source/src/app/resources/hicolor" && find . -type f | sed 's|^\.|/usr/share/icons/hicolor|')
  } >"$work/app-expected"
  check_files "$app_deb" velatrix "$work/app-expected"
fi

# --- contents ---------------------------------------------------------------
root=$work/root
dpkg-deb -x "$cli_deb" "$root"
[ "$desktop" = 1 ] && dpkg-deb -x "$app_deb" "$root"
share=$root/usr/share

if [ "$desktop" = 1 ]; then
  desktop-file-validate "$share/applications/org.velatrix.Velatrix.desktop" >"$work/desktop.log" 2>&1 ||
    fail "desktop-file-validate: $(cat "$work/desktop.log")"
  grep -qx 'MimeType=text/x-asm;' "$share/applications/org.velatrix.Velatrix.desktop" ||
    fail "the desktop entry does not declare text/x-asm"
  grep -q 'type="text/x-asm"' "$share/mime/packages/velatrix.xml" ||
    fail "the MIME package does not define text/x-asm"
  appstreamcli validate --no-net "$share/metainfo/org.velatrix.Velatrix.metainfo.xml" >"$work/metainfo.log" 2>&1 ||
    fail "appstreamcli validate: $(cat "$work/metainfo.log")"
  # The whole tree: the metainfo's launchable must name the installed desktop entry.
  appstreamcli validate-tree --no-net "$root" >"$work/tree.log" 2>&1 ||
    fail "appstreamcli validate-tree: $(cat "$work/tree.log")"

  # Icons: at least five sizes, each PNG as large as its folder says.
  sizes=0
  for png in "$share"/icons/hicolor/*/apps/velatrix.png; do
    folder=$(basename "$(dirname "$(dirname "$png")")")
    read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$png")
    size="$(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4))x$(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4))"
    [ "$size" = "$folder" ] || fail "$folder/apps/velatrix.png is $size"
    sizes=$((sizes + 1))
  done
  [ "$sizes" -ge 5 ] || fail "only $sizes icon sizes"
fi

cmp -s "$source/docs/grading.md" "$share/doc/velatrix-cli/grading.md" || fail "grading.md differs from docs/grading.md"
for f in $(cd "$source/examples" && find . -type f); do
  cmp -s "$source/examples/$f" "$share/doc/velatrix-cli/examples/$f" || fail "examples/$f differs from the source"
done
for doc in velatrix-cli $([ "$desktop" = 1 ] && echo velatrix); do
  head -n 1 "$share/doc/$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file of $doc is not in the machine-readable format"
done

# The packaged programs, run headless: --version prints the project version.
cli_version=$("$root/usr/bin/velatrix-cli" --version 2>&1) || fail "velatrix-cli --version failed"
[ "$cli_version" = "velatrix-cli $version" ] || fail "velatrix-cli --version says '$cli_version'"
if [ "$desktop" = 1 ]; then
  app_version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/velatrix" --version 2>&1) ||
    fail "velatrix --version failed without a display: $app_version"
  [ "$app_version" = "Velatrix $version" ] || fail "velatrix --version says '$app_version'"
fi

# Manual pages: gzip, render without groff warnings, carry the version, and
# mention every long option that the programs' --help lists.
help_of() {
  case $1 in
    velatrix-cli)
      for command in "" assemble run disassemble check grade; do
        # shellcheck disable=SC2086
        "$root/usr/bin/velatrix-cli" $command --help
      done ;;
    velatrix) QT_QPA_PLATFORM=offscreen "$root/usr/bin/velatrix" --help 2>/dev/null ;;
  esac
}
for page in velatrix-cli $([ "$desktop" = 1 ] && echo velatrix); do
  gz=$share/man/man1/$page.1.gz
  if ! gzip -t "$gz" 2>/dev/null; then
    fail "$page.1.gz is not gzip data"
    continue
  fi
  warnings=$(zcat "$gz" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$page.1: groff warnings: $warnings"
  text=$(zcat "$gz" | sed 's/\\-/-/g')
  grep -q "^\.TH .*\"Velatrix $version\"" <<<"$text" || fail "$page.1 does not name version $version"
  options=$(help_of "$page" | grep -Eo -- '--[a-z][a-z-]*' | sort -u)
  [ -n "$options" ] || fail "$page --help lists no options"
  for option in $options; do
    grep -q -- "$option\b" <<<"$text" || fail "$page.1 does not mention $option"
  done
done

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "velatrix-cli_${version}_${arch}.deb Depends: $cli_depends"
[ "$desktop" = 1 ] && echo "velatrix_${version}_${arch}.deb Depends: $app_depends"
echo "$file_count files in all"
