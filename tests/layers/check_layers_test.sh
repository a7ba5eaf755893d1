#!/bin/sh
# The layer check on a small tree of its own: allowed includes and links pass; a planted crossing
# of each kind (an include up the table, one through a layer not used, a Qt header outside gui/,
# a test and a benchmark that reach past their library, a bare include, a folder exported for
# bare includes, a link list against its row) is each named with file and line.
set -e
checker="$1"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/docs" "$root/src/low" "$root/src/mid" "$root/src/high" "$root/src/side" "$root/gui" "$root/tools" \
    "$root/sim" "$root/tests/mid" "$root/tests/support" "$root/tests/high" "$root/bench/mid"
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
### Tests
| layer | folders | may use |
|---|---|---|
| `testsupport` | `tests/support/` | `mid` |
| `tests/high` | `tests/high/` (also the side library) | `high`, `side` |
## Next section
TABLE
printf '#include "low/a.h"\n' > "$root/src/mid/b.h"
printf '// a\n' > "$root/src/low/a.h"
printf '// one\n' > "$root/src/side/one.h"
printf '// two\n' > "$root/src/side/two.h"
printf '#include "mid/b.h"\n#include "low/a.h"\n#include "side/one.h"\n#include <vector>\n' > "$root/src/high/c.cpp"
printf '#include "high/c.h"\n#include <QWidget>\n' > "$root/gui/w.cpp"
printf '// c\n' > "$root/src/high/c.h"
printf '#include "mid/b.h"\n' > "$root/tests/support/fixture.h"
printf '#include "mid/b.h"\n#include "support/fixture.h"\n' > "$root/tests/mid/b_test.cpp"
printf '#include "side/two.h"\n#include "high/c.h"\n' > "$root/tests/high/c_test.cpp"
printf '#include "low/a.h"\n#include "mid/b.h"\n' > "$root/bench/mid/bench_b.cpp"
printf 'add_library(low_lib a.cpp)\n' > "$root/src/low/CMakeLists.txt"
printf 'add_library(mid_lib b.cpp)\ntarget_link_libraries(mid_lib PUBLIC low_lib)\n' > "$root/src/mid/CMakeLists.txt"
printf 'add_library(high_lib c.cpp)\ntarget_link_libraries(high_lib PUBLIC mid_lib)\n' > "$root/src/high/CMakeLists.txt"
printf 'add_library(side_lib two.cpp)\ntarget_include_directories(side_lib PUBLIC ${PROJECT_SOURCE_DIR}/src)\n' \
    > "$root/src/side/CMakeLists.txt"
printf 'tarvik_test(mid_test b_test.cpp)\ntarget_link_libraries(mid_test PRIVATE mid_lib)\n' > "$root/tests/mid/CMakeLists.txt"
printf 'tarvik_test(high_test c_test.cpp)\ntarget_link_libraries(high_test PRIVATE high_lib side_lib)\n' \
    > "$root/tests/high/CMakeLists.txt"
if ! out=$("$checker" "$root"); then echo "a clean tree fails: $out"; exit 1; fi

printf '#include "high/c.h"\n' > "$root/src/low/planted.cpp"
printf '#include "side/two.h"\n' >> "$root/src/high/c.cpp"
printf '#include <QString>\n' > "$root/src/mid/qt.cpp"
printf '#include "high/c.h"\n' >> "$root/tests/mid/b_test.cpp"
printf '#include "high/c.h"\n' >> "$root/bench/mid/bench_b.cpp"
printf '#include "one.h"\n' >> "$root/src/high/c.cpp"
printf 'target_include_directories(side_lib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})\n' >> "$root/src/side/CMakeLists.txt"
printf 'target_link_libraries(low_lib PUBLIC high_lib)\n' >> "$root/src/low/CMakeLists.txt"
if out=$("$checker" "$root"); then echo "crossings pass unseen"; exit 1; fi
expect() {
    echo "$out" | grep -qF "$1" || { echo "missing: $1"; echo "$out"; exit 1; }
}
expect "src/low/planted.cpp:1: layer 'low' may not include \"high/c.h\" (layer 'high')"
expect "src/high/c.cpp:5: layer 'high' may not include \"side/two.h\" (layer 'side')"
expect "src/mid/qt.cpp:1: Qt header <QString> outside gui/"
expect "tests/mid/b_test.cpp:3: layer 'mid' may not include \"high/c.h\" (layer 'high')"
expect "bench/mid/bench_b.cpp:3: layer 'mid' may not include \"high/c.h\" (layer 'high')"
expect "src/high/c.cpp:6: bare include \"one.h\": include \"src/side/one.h\" by its path"
expect "src/side/CMakeLists.txt:3: \${CMAKE_CURRENT_SOURCE_DIR} exports a folder for bare includes"
expect "src/low/CMakeLists.txt:2: low_lib (layer 'low') may not link high_lib (layer 'high')"
expect "check-layers: 8 crossing(s) of the layer table"
echo "check-layers catches what it must"
