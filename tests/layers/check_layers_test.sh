#!/bin/sh
# The layer check on a small tree of its own: allowed includes pass, a planted crossing, an
# include through a layer not used, and a Qt header outside gui/ are each named with file and line.
set -e
checker="$1"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/docs" "$root/src/low" "$root/src/mid" "$root/src/high" "$root/gui" "$root/tools" "$root/sim"
cat > "$root/docs/architecture.md" <<'TABLE'
# Architecture
## Layers
| layer | folders | may use |
|---|---|---|
| `low` | `src/low/` | the standard library |
| `mid` | `src/mid/` | `low` |
| `high` | `src/high/` | `mid`, `side/one.h` |
| `side` | `src/side/` | `low` |
| `gui` | `gui/` | `high` |
## Next section
TABLE
mkdir -p "$root/src/side"
printf '#include "low/a.h"\n' > "$root/src/mid/b.h"
printf '// a\n' > "$root/src/low/a.h"
printf '// one\n' > "$root/src/side/one.h"
printf '// two\n' > "$root/src/side/two.h"
printf '#include "mid/b.h"\n#include "low/a.h"\n#include "side/one.h"\n#include <vector>\n' > "$root/src/high/c.cpp"
printf '#include "high/c.h"\n#include <QWidget>\n' > "$root/gui/w.cpp"
printf '// c\n' > "$root/src/high/c.h"
if ! out=$("$checker" "$root"); then echo "a clean tree fails: $out"; exit 1; fi

printf '#include "high/c.h"\n' > "$root/src/low/planted.cpp"
printf '#include "side/two.h"\n' >> "$root/src/high/c.cpp"
printf '#include <QString>\n' > "$root/src/mid/qt.cpp"
if out=$("$checker" "$root"); then echo "crossings pass unseen"; exit 1; fi
expect() {
    echo "$out" | grep -qF "$1" || { echo "missing: $1"; echo "$out"; exit 1; }
}
expect "src/low/planted.cpp:1: layer 'low' may not include \"high/c.h\" (layer 'high')"
expect "src/high/c.cpp:5: layer 'high' may not include \"side/two.h\" (layer 'side')"
expect "src/mid/qt.cpp:1: Qt header <QString> outside gui/"
expect "check-layers: 3 include(s) cross the layer table"
echo "check-layers catches what it must"
