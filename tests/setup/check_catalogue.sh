#!/bin/sh
# Every translatable text of the program and of its description file has a German translation.
#   check_catalogue.sh SOURCE-DIR WORK-DIR
set -eu
src=$1
work=$2
mkdir -p "$work"
xgettext --from-code=UTF-8 -L Glade -o "$work/glade.pot" "$src/data/tessel_setup.glade" 2>/dev/null
xgettext --from-code=UTF-8 -L C++ -k_ -o "$work/code.pot" "$src"/tessel_setup/*.cpp
msgcat -o "$work/all.pot" "$work/glade.pot" "$work/code.pot"
msgcmp "$src/data/po/de.po" "$work/all.pot"
msgfmt --check -o /dev/null "$src/data/po/de.po"
