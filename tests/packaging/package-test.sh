#!/bin/bash
# Builds the Debian package from a release build of its own, checks its file
# list (every language's catalogue among them), lints it and validates its menu
# entry, metainfo and manual page, then installs it with apt-get, starts the
# installed launcher, asks it for its help and a refusal in each language and
# removes it.
#   package-test.sh SOURCE_DIR BUILD_DIR
set -u
src=$1 build=$2
fail() { echo "package test: $1" >&2; exit 1; }

# The release build players make, warnings as errors: at -O2 the compiler
# looks deeper than the tests' debug build and warns of what that misses.
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPADDLEBALL_TESTS=OFF \
    -DPADDLEBALL_WERROR=ON >/dev/null || fail "could not configure the release build"
cmake --build "$build" -j"$(nproc)" >"$build.log" 2>&1 ||
    { grep -E -A3 'error|warning' "$build.log" | head -40 >&2; fail "the release build does not build without a warning (see above)"; }
rm -f "$build.log"
rm -f "$build"/paddleball_*.deb
(cd "$build" && cpack -G DEB >/dev/null 2>&1) || fail "cpack could not build the package"
deb=$(ls "$build"/paddleball_*.deb) || fail "no package was built"

expected="./usr/games/paddleball
./usr/lib/paddleball/paddleball
./usr/share/applications/paddleball.desktop
./usr/share/bash-completion/completions/paddleball
./usr/share/doc/paddleball/changelog.gz
./usr/share/doc/paddleball/copyright
./usr/share/icons/hicolor/256x256/apps/paddleball.png
./usr/share/icons/hicolor/64x64/apps/paddleball.png
./usr/share/man/man6/paddleball.6.gz
./usr/share/metainfo/paddleball.metainfo.xml
./usr/share/paddleball/backgrounds/bg.bmp
./usr/share/paddleball/music/mortal.wav
./usr/share/paddleball/sound/applause.wav
./usr/share/paddleball/sound/menu_back.wav
./usr/share/paddleball/sound/menu_choose.wav
./usr/share/paddleball/sound/menu_move.wav
./usr/share/paddleball/sound/menu_refuse.wav
./usr/share/paddleball/sound/vizi.wav
./usr/share/paddleball/sprites/ball.bmp
./usr/share/paddleball/sprites/padle.bmp
./usr/share/paddleball/sprites/padle2.bmp
./usr/share/paddleball/sprites/title.bmp"
# Every language's catalogue, one for each po/XX.po.
for po in "$src"/po/*.po; do
    expected+=$'\n'"./usr/share/locale/$(basename "$po" .po)/LC_MESSAGES/paddleball.mo"
done
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$files" = "$(echo "$expected" | sort)" ] || { diff <(echo "$expected" | sort) <(echo "$files") >&2; fail "the package holds other files than expected"; }
dpkg-deb -f "$deb" Depends | grep -q "liballegro4.4" || fail "the package does not depend on the library's runtime"
dpkg-deb -f "$deb" Depends | grep -q "x11-utils" || fail "the package does not depend on x11-utils (xmessage)"

lint=$(lintian "$deb" 2>&1 | grep -v "running with root privileges")
echo "lintian: ${lint:-no tags}"
echo "$lint" | grep -q "^E:" && fail "lintian reports errors"

entry=$(mktemp --suffix=.desktop)
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/paddleball.desktop >"$entry"
grep -qx "Exec=/usr/games/paddleball --menu" "$entry" ||
    fail "the menu entry does not start /usr/games/paddleball on its menu"
desktop-file-validate "$entry" || fail "the menu entry does not validate"
metainfo=$(mktemp --suffix=.metainfo.xml)
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/metainfo/paddleball.metainfo.xml >"$metainfo"
appstreamcli validate --no-net "$metainfo" >/dev/null || fail "the metainfo does not validate"
# Both in every language of the game, from its catalogues.
for po in "$src"/po/*.po; do
    code=$(basename "$po" .po)
    for key in "GenericName[$code]=" "Comment[$code]=" "Keywords[$code]=" "Name[$code]="; do
        [ "$(grep -cF "$key" "$entry")" -ge 1 ] || fail "the menu entry has no $key"
    done
    [ "$(grep -c "xml:lang=\"$code\"" "$metainfo")" -ge 3 ] ||
        fail "the metainfo has no summary and description in $code"
done
rm -f "$entry" "$metainfo"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$src/packaging/paddleball.6" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "$warnings" >&2; fail "the manual page renders with warnings"; }

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null 2>&1 ||
        fail "apt-get could not install the package"
    # With no display the game says so and ends with status 0: the launcher
    # found the media folder and the binary.
    out=$(cd / && env -u DISPLAY /usr/games/paddleball 2>&1)
    status=$?
    # The installed catalogues, found from the installed binary: each
    # language's --help and a refusal on a desktop of that language (the
    # refusal as GNU gettext itself reads the installed catalogue), and
    # Polish by default.
    declare -A usage=([pl]="Użycie: paddleball [OPCJA]..." [en]="Usage: paddleball [OPTION]..."
        [de]="Aufruf: paddleball [OPTION]..." [fr]="Utilisation : paddleball [OPTION]..."
        [es]="Uso: paddleball [OPCIÓN]..." [it]="Uso: paddleball [OPZIONE]..."
        [pt_BR]="Uso: paddleball [OPÇÃO]..." [cs]="Použití: paddleball [VOLBA]...")
    said=()
    for po in "$src"/po/*.po; do
        code=$(basename "$po" .po)
        help=$(LANG=$code.UTF-8 /usr/games/paddleball --help 2>&1 | head -n 1)
        [ "$help" = "${usage[$code]:-}" ] || said+=("$code: --help begins \"$help\"")
        refusal=$(LANG=$code.UTF-8 /usr/games/paddleball --seed many 2>&1 | head -n 1)
        # shellcheck disable=SC2059 # the catalogue's format, as the game fills it
        wanted="paddleball: $(printf -- "$(LC_ALL=C.UTF-8 LANGUAGE=$code TEXTDOMAINDIR=/usr/share/locale \
            gettext -d paddleball -- "--seed przyjmuje liczbę całkowitą, nie: %s")" many)"
        [ "$refusal" = "$wanted" ] || said+=("$code: the refusal is \"$refusal\", not \"$wanted\"")
    done
    polish=$(LANG=C.UTF-8 /usr/games/paddleball --help 2>&1 | head -n 1)
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq paddleball >/dev/null 2>&1
    [ ${#said[@]} -eq 0 ] || fail "the installed game does not speak its languages: ${said[*]}"
    [ "$polish" = "Użycie: paddleball [OPCJA]..." ] ||
        fail "the installed game does not speak Polish by default: $polish"
    [ $status -eq 0 ] || fail "the installed launcher ended with status $status: $out"
    echo "$out" | grep -q "Allegro" || fail "the installed game did not start: $out"
fi
echo "package test: all checks passed"
