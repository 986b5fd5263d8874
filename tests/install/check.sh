#!/bin/sh
# Checks of the installed program: check.sh <case> <build folder> <source folder>
# <work folder> <program folder below the prefix>. "stage" installs the build under
# DESTDIR with the prefix /usr into <work>/stage, which the other cases read;
# "samples" installs under a prefix of its own and runs the samples by the command on
# the PATH; "package" builds the Debian package and reads it.
set -eu
case_name=$1 build=$2 source=$3 work=$4 program_dir=$5
stage=$work/stage

fail() { echo "FAIL: $*" >&2; exit 1; }

# A run as a user of an installed program would make it: no ZORVEK_HOME, no display,
# a home and XDG folders of its own, the working folder elsewhere.
as_user() {
    env -u ZORVEK_HOME -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR \
        HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
        PATH="$prefix_bin:/usr/bin:/bin" "$@"
}

case $case_name in
stage)
    rm -rf "$stage"
    DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
    ;;

samples)
    # Any prefix: the tree is installed under /opt/zorvek and run from there.
    root=$work/samples
    rm -rf "$root"
    DESTDIR=$root/destdir cmake --install "$build" --prefix /opt/zorvek >/dev/null
    tree=$root/destdir/opt/zorvek
    prefix_bin=$tree/bin home=$root/home
    mkdir -p "$home" "$root/elsewhere"
    case $(readlink "$tree/bin/zorvek18") in /*) fail "the command links to an absolute path" ;; esac
    [ "$(readlink -f "$tree/bin/zorvek18")" = "$tree/$program_dir/Zorvek18" ] || fail "the command does not lead to the program"
    touch "$root/before"
    cd "$root/elsewhere"
    # Every sample runs, so every module it needs is installed and found; each run
    # empties the work folder first.
    data=$home/data/Quillmark/Zorvek18
    for run in sales:Daily:Zorvek3.png cube:Daily:Zorvek.htm engine:Daily:Zorvek.htm gauge:Daily:Zorvek1.png \
        export:Table:regions2024.dbf; do
        document=${run%%:*} distribution=${run#*:} distribution=${distribution%:*} made=${run##*:}
        as_user zorvek18 "$tree/share/zorvek18/examples/$document.zvk" "-act:$distribution" ||
            fail "zorvek18 $document.zvk -act:$distribution exited $?"
        [ -s "$data/HTML/$made" ] || fail "$document.zvk -act:$distribution made no $made: $(ls "$data/HTML")"
    done
    grep -q "Act =Daily" "$data/Zorvek18.log" || fail "no log in $data"
    [ -z "$(find "$root/destdir" -newer "$root/before")" ] ||
        fail "the program wrote into its installed tree: $(find "$root/destdir" -newer "$root/before")"
    [ -z "$(ls -A "$root/elsewhere")" ] || fail "the program wrote into the working folder"
    # Found through the link: the folder the program names is the real one.
    as_user zorvek18 --help | grep -qx "Program folder: $tree/$program_dir/" ||
        fail "the program does not name its installed folder"
    ;;

modules)
    # Every module, plug-in, helper and language file of the build is installed.
    program=$stage/usr/$program_dir
    for file in "$build"/bin/*; do
        name=${file##*/}
        case $name in
        Zorvek18 | zvk* | *.rll | *.so | *.py | *.lng) [ -e "$program/$name" ] || fail "$name is not installed" ;;
        esac
    done
    [ -e "$program/Zorvek18.installed" ] || fail "the installed folder is not marked"
    (cd "$build/bin/Images" && find . -type f) | while read -r picture; do
        [ -f "$program/Images/$picture" ] || fail "the picture $picture is not installed"
    done
    # The samples lie where they are looked for from the program folder.
    [ -f "$program/../../share/zorvek18/examples/sales.zvk" ] || fail "no samples at ../../share/zorvek18/examples"
    [ -f "$program/../../share/zorvek18/examples/sales.db" ] || fail "no sample database"
    ;;

options)
    prefix_bin=$stage/usr/bin home=$work/options
    mkdir -p "$home"
    out=$work/options.out err=$work/options.err
    status=0
    as_user zorvek18 --help >"$out" 2>"$err" || status=$?
    [ $status -eq 0 ] && [ ! -s "$err" ] || fail "--help exited $status: $(cat "$err")"
    for text in "Usage: zorvek18" "-act:NAME" "Exit status:" "ZORVEK_HOME" "XDG_DATA_HOME" "Program folder:"; do
        grep -qF -- "$text" "$out" || fail "--help does not say \"$text\""
    done
    status=0
    as_user zorvek18 --version >"$out" 2>"$err" || status=$?
    [ $status -eq 0 ] && [ ! -s "$err" ] || fail "--version exited $status"
    grep -qx "Zorvek18 [0-9][0-9.]*" "$out" || fail "--version printed: $(cat "$out")"
    # With a display the designer would open: an unknown option must not.
    for line in "--bogus" "$stage/usr/share/zorvek18/examples/sales.zvk --verbose" "--act:Daily"; do
        status=0
        # shellcheck disable=SC2086
        as_user env QT_QPA_PLATFORM=offscreen timeout 60 zorvek18 $line >"$out" 2>"$err" || status=$?
        [ $status -eq 2 ] || fail "zorvek18 $line exited $status"
        [ ! -s "$out" ] || fail "zorvek18 $line printed to stdout"
        [ "$(wc -l <"$err")" -eq 2 ] && grep -q "^Try 'zorvek18 --help'" "$err" || fail "zorvek18 $line said: $(cat "$err")"
    done
    # The manual page reads without a warning and names the installed folders.
    page=$stage/usr/share/man/man1/zorvek18.1
    warnings=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man page: $warnings"
    grep -q "/usr/$program_dir/" "$page" && grep -q "/usr/share/zorvek18/examples/" "$page" && ! grep -q "@" "$page" ||
        fail "the man page names no installed folders"
    ;;

desktop)
    share=$stage/usr/share
    id=org.example.zorvek18
    desktop-file-validate "$share/applications/$id.desktop" || fail "desktop entry"
    appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" || fail "metainfo"
    for size in 16 24 32 48 64 128 256; do
        file -b "$share/icons/hicolor/${size}x$size/apps/$id.png" | grep -q "PNG image data, $size x $size" ||
            fail "no $size pixel icon"
    done
    xmllint --noout "$share/icons/hicolor/scalable/apps/$id.svg" || fail "svg icon"
    # The type's root element is the one the documents hold.
    for document in "$source"/examples/*.zvk; do
        [ "$(xmllint --xpath 'name(/*)' "$document")" = root ] || fail "the root of $document is not <root>"
    done
    # The desktop's own tools, on a copy of the data folder: the type is known by its
    # name and by its root element, and the desktop entry opens it.
    xdg=$work/xdg
    rm -rf "$xdg"
    mkdir -p "$xdg/share/mime/packages" "$xdg/share/applications" "$xdg/home"
    cp "$share/mime/packages/$id.xml" "$xdg/share/mime/packages/"
    cp "$share/applications/$id.desktop" "$xdg/share/applications/"
    desktop() {
        env HOME="$xdg/home" XDG_DATA_HOME="$xdg/home" XDG_CONFIG_HOME="$xdg/home" XDG_DATA_DIRS="$xdg/share:/usr/share" \
            XDG_CURRENT_DESKTOP=GNOME "$@"
    }
    errors=$(desktop update-mime-database "$xdg/share/mime" 2>&1) && [ -z "$errors" ] || fail "mime type: $errors"
    desktop update-desktop-database "$xdg/share/applications" || fail "update-desktop-database"
    grep -qx " root application/x-zorvek18" "$xdg/share/mime/XMLnamespaces" || fail "no root element rule"
    cp "$source/examples/sales.zvk" "$xdg/home/report.zvk"
    type=$(desktop xdg-mime query filetype "$xdg/home/report.zvk")
    [ "$type" = application/x-zorvek18 ] || fail "xdg-mime names the type $type"
    app=$(desktop xdg-mime query default application/x-zorvek18)
    [ "$app" = "$id.desktop" ] || fail "xdg-mime opens the type with '$app'"
    ;;

units)
    # The README's units as they are shipped; systemd-analyze checks the command they
    # run on this machine, so it is pointed at the staged one, which is then checked
    # to be the one the units name.
    units=$work/units
    rm -rf "$units"
    mkdir -p "$units"
    for unit in "$stage"/usr/share/doc/zorvek18/examples/systemd/*; do
        sed "s|/usr/bin/zorvek18|$stage/usr/bin/zorvek18|" "$unit" >"$units/${unit##*/}"
        # The README shows them as they are.
        grep -v '^#' "$unit" | while read -r line; do
            [ -z "$line" ] || grep -qxF "    $line" "$source/README.md" || fail "README lacks \"$line\" of ${unit##*/}"
        done
    done
    grep -q "^ExecStart=/usr/bin/zorvek18 " "$source/dist/systemd/zorvek18-daily.service" || fail "the service runs no zorvek18"
    [ -x "$stage/usr/bin/zorvek18" ] || fail "no /usr/bin/zorvek18"
    systemd-analyze verify --man=no "$units"/zorvek18-daily.service "$units"/zorvek18-daily.timer ||
        fail "systemd-analyze verify"
    ;;

package)
    out=$work/package
    rm -rf "$out"
    (cd "$build" && cpack -G DEB -B "$out" >/dev/null) || fail "cpack"
    deb=$(ls "$out"/zorvek18_*_amd64.deb)
    contents=$(dpkg-deb -c "$deb" | sed 's/^.* \.\//.\//')
    lib=./usr/$program_dir
    for path in $lib/Zorvek18 $lib/libzorvek.so $lib/ZVKMSChart.rll $lib/zvkchartpic $lib/zvkxlschange.py \
        $lib/Images/kpi_icon.gif "./usr/bin/zorvek18 -> ../$program_dir/Zorvek18" ./usr/share/zorvek18/examples/sales.zvk \
        ./usr/share/zorvek18/examples/sales.db ./usr/share/applications/org.example.zorvek18.desktop \
        ./usr/share/mime/packages/org.example.zorvek18.xml ./usr/share/man/man1/zorvek18.1; do
        printf '%s\n' "$contents" | grep -qxF "$path" || fail "the package lacks $path"
    done
    ! printf '%s\n' "$contents" | grep -E "^\./usr/local|tests|bench_|/HTML" || fail "the package holds what it should not"
    depends=$(dpkg-deb -f "$deb" Depends)
    # Computed from the program's libraries, and what it opens at run time.
    for package in libqt6core6 libqt6webenginewidgets6 libxml2 libsqlite3-0 libqt6sql6-sqlite libqt6sql6-odbc libcurl4; do
        printf '%s\n' "$depends" | grep -Eq "(^|, )$package( |,|$)" || fail "Depends lacks $package: $depends"
    done
    dpkg-deb -f "$deb" Suggests | grep -q libreoffice-calc-nogui || fail "no office suite suggested"
    ;;

*)
    fail "unknown case $case_name"
    ;;
esac
