#!/usr/bin/env bash
# Runs the built program as a user would, in a fresh temporary folder, and
# checks its exact output streams and exit statuses.
#
#   tests/e2e_cli/cli_test.sh path/to/virako-pennwick
set -u

exe="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
here="$(pwd -P)"

failures=0
checks=0

# vp ARGS...: runs the program; sets rc, out and err (exact, trailing line
# breaks included).
vp() {
  "$exe" "$@" >"$work/.out" 2>"$work/.err"
  rc=$?
  out="$(cat "$work/.out"; printf x)"; out="${out%x}"
  err="$(cat "$work/.err"; printf x)"; err="${err%x}"
}

# text VAR <<EOF ... EOF: the heredoc, final line break included.
text() { IFS= read -r -d '' "$1" || true; }

fail() {
  failures=$((failures + 1))
  echo "FAIL: $1" >&2
}

# expect LABEL RC STDOUT STDERR
expect() {
  checks=$((checks + 1))
  local label="$1" want_rc="$2" want_out="$3" want_err="$4"
  if [[ "$rc" != "$want_rc" ]]; then fail "$label: exit status $rc, wanted $want_rc"; fi
  if [[ "$out" != "$want_out" ]]; then
    fail "$label: standard output differs"
    diff <(printf '%s' "$want_out") <(printf '%s' "$out") >&2
  fi
  if [[ "$err" != "$want_err" ]]; then
    fail "$label: standard error differs"
    diff <(printf '%s' "$want_err") <(printf '%s' "$err") >&2
  fi
}

# assert LABEL COMMAND...: a condition on the files the run left.
assert() {
  checks=$((checks + 1))
  local label="$1"
  shift
  "$@" || fail "$label"
}

# The JSON object of a failed tool.
failed_json() {
  printf '{\n  "success": false,\n  "message": null,\n  "data": null,\n  "error": "%s"\n}\n' "$1"
}

# ---------------------------------------------------------------- modes, help
# serve ARGS...: the windowed application without a display, on loopback,
# with its folders in $work; ended by SIGTERM once it has printed its
# address. Sets rc and out (its first line).
serve() {
  mkdir -p "$work/.data" "$work/.run"
  env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$work/.data" XDG_RUNTIME_DIR="$work/.run" \
    "$exe" "$@" >"$work/.out" 2>"$work/.err" &
  local pid=$!
  for _ in $(seq 100); do
    grep -q '^Serving at ' "$work/.out" && break
    sleep 0.1
  done
  kill -TERM "$pid"
  wait "$pid"
  rc=$?
  out="$(head -n 1 "$work/.out")"
}
serve
assert "no arguments serves on loopback" grep -qE '^Serving at http://127\.0\.0\.1:[0-9]+/#token=[0-9a-f]+$' "$work/.out"
assert "no arguments ends with 0 on SIGTERM" test "$rc" = 0
serve scna --foo
assert "misspelt subcommand is a path" grep -q '^Serving at ' "$work/.out"
vp --help
expect_help_line() { grep -qxF -- "$1" "$work/.out" || fail "--help: no line '$1'"; }
assert "--help exits 0" test "$rc" = 0
assert "--help writes no error" test -z "$err"
expect_help_line "Usage: virako-pennwick [OPTIONS] [PATH] [SUBCOMMAND]"
expect_help_line "  repair                      Repair and validation tools"
expect_help_line "  fixture                     "
assert "--help hides the trailing words" bash -c "! grep -q REMAINING_ARGS '$work/.out'"
vp help repair all
assert "help repair all" grep -qxF "Repair/Check everything in the project (metadata, settings, nodes)" "$work/.out"

# ------------------------------------------------------------------ bad input
text usage <<'EOF'
error: --path is required

Usage: virako-pennwick new [OPTIONS]

Run with --help for more information.
EOF
vp new -n Saga
expect "missing required option" 2 "" "$usage"

text usage <<'EOF'
error: The following arguments were not expected: bogus x

Usage: virako-pennwick repair [OPTIONS] [SUBCOMMAND]

Run with --help for more information.
EOF
vp repair bogus x
expect "unknown subcommand below repair" 2 "" "$usage"

text usage <<'EOF'
error: The following argument was not expected: --frobnicate

Usage: virako-pennwick [OPTIONS] [PATH] [SUBCOMMAND]

Run with --help for more information.
EOF
vp --frobnicate
expect "unknown leading option" 2 "" "$usage"

vp project
assert "project alone: status 2" test "$rc" = 2
assert "project alone: its help on standard error" grep -qxF "Usage: virako-pennwick project [OPTIONS] [SUBCOMMAND]" "$work/.err"
assert "project alone: nothing on standard output" test -z "$out"

vp sort -p anywhere
expect "sort is disabled" 1 "" "Error: The CLI 'sort' command is currently disabled during the binder refactoring.
"

# -------------------------------------------------------------- exit statuses
# Every tool that fails ends with 1, in text and in JSON form, with its
# failure printed as ever; a rejected command line ends with 2 and a help
# request with 0, whose text tells the three.
failing=(
  "repair"
  "repair all nowhere"
  "repair --check project nowhere"
  "new -n ../escape -p ."
  "project rename -p nowhere -n Other"
  "titles rename -p nowhere -i x -t y"
  "sort -p nowhere"
  "import -f nowhere.txt -p nowhere"
  "scan -f nowhere.txt"
  "convert -i nowhere.txt -o never.txt --from aozora --to aozora"
  "migrate -p nowhere"
  "fixture -o ."
)
set -f
for words in "${failing[@]}"; do
  vp $words
  assert "$words: status 1" test "$rc" = 1
  assert "$words: nothing on standard output" test -z "$out"
  assert "$words: the failure on standard error" grep -q '^Error: ' "$work/.err"
  vp $words --json
  assert "$words --json: status 1" test "$rc" = 1
  assert "$words --json: nothing on standard error" test -z "$err"
  assert "$words --json: the failed result" grep -qxF '  "success": false,' "$work/.out"
done
rejected=(
  "repair node"
  "new -n Saga"
  "project rename -p nowhere"
  "titles rename -p nowhere -i x"
  "sort"
  "import -f nowhere.txt"
  "scan"
  "convert -i nowhere.txt -o never.txt --from aozora"
  "migrate"
  "fixture"
)
for words in "${rejected[@]}"; do
  vp $words
  assert "$words: status 2" test "$rc" = 2
  assert "$words: the usage on standard error" grep -q '^Usage: virako-pennwick ' "$work/.err"
  vp $words --help
  assert "$words --help: status 0" test "$rc" = 0
  assert "$words --help: the exit statuses" grep -qxF -- \
    '"success": false with --json), 2 when the command line is rejected.' "$work/.out"
done
set +f
assert "a failing tool stops a set -e script" \
  test "$(bash -c 'set -e; "$1" migrate -p nowhere 2>/dev/null; echo went on' _ "$exe")" = ""
assert "a failing tool fails a make rule" \
  bash -c '! printf "all:\n\t\"%s\" migrate -p nowhere\n" "$1" | make -s -f - >/dev/null 2>&1' _ "$exe"
assert "nothing was created by the failures" test ! -e nowhere -a ! -e never.txt

# -------------------------------------------------------------------- convert
printf '｜漢字《かんじ》\n' >book.txt
vp convert -i book.txt -o out.txt --from aozora --to aozora --check
expect "convert with the check" 0 "Conversion successful.
Verification Result: Re-import successful. Exported Length: 9 chars
" ""
assert "convert: the Aozora text" test "$(cat out.txt)" = "｜漢字《かんじ》"
# A notation the reader does not take back fails the check; the earlier
# output stays as it was.
vp convert -i book.txt -o out.txt --from aozora --to aozora --check --ruby-style strip
assert "convert: a failed check ends with 1" test "$rc" = 1
assert "convert: a failed check prints no success" test -z "$out"
assert "convert: a failed check names the difference" \
  grep -q '^Error: Verification failed: the re-imported document differs at ' "$work/.err"
assert "convert: a failed check writes nothing" test "$(cat out.txt)" = "｜漢字《かんじ》"
vp convert -i book.txt -o out.txt --from aozora --to aozora --check --ruby-style strip --json
assert "convert: a failed check (json) ends with 1" test "$rc" = 1
assert "convert: a failed check (json) is no success" \
  grep -qxF '  "success": false,' "$work/.out"
assert "convert: a failed check (json) holds no data" grep -qxF '  "data": null,' "$work/.out"
assert "convert: a failed check (json) names the difference" \
  grep -q '^  "error": "Verification failed: the re-imported document differs at ' "$work/.out"
vp convert -i book.txt -o out.rtf --from aozora --to rtf
expect "convert without the check" 0 "Conversion successful.
" ""
vp convert -i book.txt -o out.md --from aozora --to aozora --ruby-style narou_parentheses_full --json
expect "convert to another notation (json)" 0 '{
  "success": true,
  "message": "Conversion successful.",
  "data": {
    "input": "book.txt",
    "output": "out.md",
    "from": "aozora",
    "to": "aozora",
    "check_result": null
  },
  "error": null
}
' "⚠️  Output Warning: Expected extension [\"txt\"], but found 'md'
"
assert "convert: the chosen notation" test "$(cat out.md)" = "漢字（かんじ）"
vp convert -i book.txt -o never.txt --from aozora --to AOZORA
expect "convert: unknown target" 1 "" "Error: Unsupported target format: AOZORA
"
assert "convert: nothing written on a refusal" test ! -e never.txt
# ---------------------------------------------------------------- scan, import
printf '題\r\n著者\r\n｜漢字《かんじ》［＃「漢字」は中見出し］\r\n　《迷子》\r\n' > book.txt
vp scan -f book.txt
expect "scan" 0 "Found 1 lines with potential issues.
Scan Summary:
  Total Lines: 4
  Features Detected:
    - Heading: 1
    - Ruby: 1

⚠️  Potential Issues Found: 1 lines with unparsed tags detected.
  Line 0004: 《迷子》
      ⚠️  Unparsed Ruby: 《迷子》
--------------------------------------------------
" ""
vp scan -f book.txt --format aozora --json
text want <<'EOF'
{
  "success": true,
  "message": "Found 1 lines with potential issues.",
  "data": {
    "format": "aozora",
    "total_lines": 4,
    "features": {
      "Heading": 1,
      "Ruby": 1
    },
    "issues": [
      {
        "line": 4,
        "content": "　《迷子》",
        "messages": [
          "Unparsed Ruby: 《迷子》"
        ]
      }
    ],
    "notes": {}
  },
  "error": null
}
EOF
expect "scan (json)" 0 "$want" ""
vp scan -f missing.txt
expect "scan a missing file" 1 "" "Error: Error reading file: No such file or directory (os error 2)
"
vp new -n Shelf -p projects
printf '題\n｜漢字《かんじ》\n' > small.txt
vp import -f small.txt -p projects/Shelf --check
text want <<'EOF'
Check Complete! (No files saved)
  Format Used: Aozora Bunko

📊 Feature Support Report:
Feature         | Supported  | Count     
----------------+------------+-----------
本文            | ✅ YES     | 2         
見出し          | ✅ YES     | N/A       
太字            | ✅ YES     | N/A       
斜体            | ✅ YES     | N/A       
下線            | ✅ YES     | N/A       
ルビ            | ✅ YES     | 1         
文字色          | ✅ YES     | N/A       
文字背景色      | ✅ YES     | N/A       
画像            | ✅ YES     | N/A       
動画            | ✅ YES     | N/A       
縦中横          | ❌ NO      | N/A       
注記            | ✅ YES     | N/A       
字下げ          | ✅ YES     | N/A       
外字            | ✅ YES     | N/A       
返り点          | ✅ YES     | N/A       
配置            | ✅ YES     | N/A       
割り注          | ✅ YES     | N/A       
改ページ        | ✅ YES     | N/A       
区切り線        | ✅ YES     | N/A       
傍点            | ✅ YES     | N/A       
傍線            | ✅ YES     | N/A       
文字サイズ      | ✅ YES     | N/A       
フォント        | ✅ YES     | N/A       
表              | ✅ YES     | N/A       
枠              | ✅ YES     | N/A       
EOF
expect "import --check" 0 "$want" ""
vp import -f small.txt -p projects/Shelf
node_id="$(head -n 1 "$work/.out" | sed -n 's/^Success! Imported node ID: //p')"
assert "import names the node" test -n "$node_id"
assert "import writes the bind" grep -q "\"$node_id\"" projects/Shelf/binds/*.json
vp import -f small.txt -p nowhere --json
assert "import into no project fails at the lock" grep -q '"error": "Could not acquire project lock: ' "$work/.out"
assert "import into no project ends with 1" test "$rc" = 1

# ------------------------------------------------------------------------ new
vp new -n Saga -p projects
expect "new" 0 "Project created successfully at projects/Saga
" ""
for sub in nodes binds AssetMetadata resources; do
  assert "new creates $sub" test -d "projects/Saga/$sub"
done
assert "new names the project" grep -qF '"name": "Saga"' projects/Saga/project.json.vpen
assert "new writes one main bind" test "$(grep -lF '"name": "Main Bind"' projects/Saga/binds/*.json | wc -l)" = 1
# The nodes of a new project are its node files only: the same entries as
# the all target gives after the metadata file's, and no issue.
vp repair --check all projects/Saga
all_entries="$(grep '^    \[.*/nodes/' "$work/.out")"
vp repair --check nodes projects/Saga
assert "repair nodes of a new project succeeds" test "$rc" = 0 -a -z "$err"
assert "repair nodes of a new project finds no issue" grep -qF ', Issues: 0, ' "$work/.out"
assert "repair nodes of a new project reads its node files only" \
  test "$(grep '^    \[' "$work/.out")" = "$all_entries"

text want <<'EOF'
{
  "success": true,
  "message": "Project created successfully at projects/Other",
  "data": {
    "path": "projects/Other"
  },
  "error": null
}
EOF
vp --json new -n Other -p projects
expect "new (json)" 0 "$want" ""

cp projects/Saga/project.json.vpen saga.before
vp new -n Saga -p projects
expect "new over a project" 1 "" "Error: Project already exists: projects/Saga already holds project.json.vpen
"
assert "new over a project changes nothing" cmp -s saga.before projects/Saga/project.json.vpen
vp new -n Saga -p projects --json
expect "new over a project (json)" 1 "$(failed_json "Project already exists: projects/Saga already holds project.json.vpen")
" ""
vp new -n ../escape -p projects
expect "new with a path for a name" 1 "" "Error: Invalid project name '../escape': it must be a single folder name
"
assert "new with a path for a name writes nothing" test ! -e escape

# ------------------------------------------------------------- project rename
id_before="$(grep -F '"id"' projects/Saga/project.json.vpen)"
vp project rename -p projects/Saga -n "Saga 長編"
expect "project rename" 0 "Project renamed to 'Saga 長編'
" ""
assert "project rename writes the name" grep -qF '"name": "Saga 長編"' projects/Saga/project.json.vpen
assert "project rename keeps the id" grep -qxF "$id_before" projects/Saga/project.json.vpen
assert "project rename keeps the folder" test -d projects/Saga

text want <<'EOF'
{
  "success": true,
  "message": "Project renamed to 'Epic'",
  "data": {
    "Renamed": {
      "path": "projects/Saga",
      "new_name": "Epic"
    }
  },
  "error": null
}
EOF
vp project rename --path projects/Saga --name Epic --json
expect "project rename (json)" 0 "$want" ""

mkdir plain
vp project rename -p plain -n X
expect "project rename of a folder that is no project" 1 "" "Error: Error renaming project: project.json.vpen not found
"
vp --json project rename -p plain -n X
expect "project rename of a folder that is no project (json)" 1 "$(failed_json "Error renaming project: project.json.vpen not found")
" ""

# -------------------------------------------------------------- titles rename
uuid=01890a5d-ac96-774b-bcce-b302099a8057
cat >"projects/Saga/AssetMetadata/$uuid.json" <<EOF
{"id":"$uuid","asset_type":"cjk","source":"managed","path":"nodes/$uuid.json","title":"Old","is_trashed":false,"kind":"composite","created_at":"2024-01-01T00:00:00+00:00","updated_at":"2024-01-01T00:00:00+00:00","meta":null,"note":null}
EOF
vp titles rename -p projects/Saga -i "$uuid" -t "Chapter One"
expect "titles rename" 0 "Node $uuid renamed to 'Chapter One'
" ""
assert "titles rename writes the title" grep -qF '"title": "Chapter One"' "projects/Saga/AssetMetadata/$uuid.json"
assert "titles rename leaves an empty lock file" test -f projects/Saga/.lock -a ! -s projects/Saga/.lock

text want <<EOF
{
  "success": true,
  "message": "Node $uuid renamed to 'Prologue'",
  "data": {
    "Renamed": {
      "id": "$uuid",
      "new_title": "Prologue"
    }
  },
  "error": null
}
EOF
vp titles rename -p projects/Saga -i "$uuid" -t Prologue --json
expect "titles rename (json)" 0 "$want" ""

upper="${uuid^^}"
vp titles rename -p projects/Saga -i "$upper" -t X
expect "titles rename of an unknown id" 1 "" "Error: Error renaming node: Asset meta for id $upper not found
"
vp titles rename -p missing -i "$uuid" -t X --json
expect "titles rename of a missing folder (json)" 1 "$(failed_json "Could not acquire project lock: Failed to create lock file: No such file or directory (os error 2)")
" ""

# -------------------------------------------------------------------- fixture
text want <<'EOF'
Fixture project generated successfully.
Path: fixtures/current
Version: 0.1.0
EOF
vp fixture -o fixtures/current
expect "fixture" 0 "$want" ""
assert "fixture writes the mock asset" test "$(cat fixtures/current/resources/fixture-asset-001.txt)" = "Mock asset content"
assert "fixture writes node1 only" test -f fixtures/current/nodes/node1.json -a ! -e fixtures/current/nodes/node2.json
assert "fixture writes the text asset's node file" grep -qF '"path": "nodes/fixture-asset-001.json"' fixtures/current/AssetMetadata/fixture-asset-001.json
assert "fixture takes no lock" test ! -e fixtures/current/.lock

text want <<'EOF'
{
  "success": true,
  "message": null,
  "data": {
    "path": "fixtures/old",
    "version": "0.0.9",
    "message": "Fixture project generated successfully."
  },
  "error": null
}
EOF
vp fixture --json -o fixtures/old -v 0.0.9
expect "fixture (json)" 0 "$want" ""
assert "fixture writes the version" grep -qF '"version": "0.0.9"' fixtures/old/project.json.vpen

vp fixture -o fixtures/current
expect "fixture over an existing folder" 1 "" "Error: Output directory already exists: fixtures/current
"

# --------------------------------------------------------------------- repair
text want <<'EOF'
Repair/Check complete. Files checked: 1, Issues: 0, Fixed: 0
Repair Report:
  Total Files Checked: 1
  Issues Found:        0
  Files Fixed:         0

  Details:
    [OK] fixtures/current/project.json.vpen
EOF
vp repair --check project fixtures/current
expect "repair --check project" 0 "$want" ""
assert "repair leaves an empty lock file" test -f fixtures/current/.lock -a ! -s fixtures/current/.lock
vp repair project fixtures/current
expect "repair project without --check" 0 "$want" ""

text want <<'EOF'
Repair/Check complete. Files checked: 1, Issues: 0, Fixed: 0
Repair Report:
  Total Files Checked: 1
  Issues Found:        0
  Files Fixed:         0

  Details:
    [OK] fixtures/current/nodes/node1.json
EOF
vp repair --check node fixtures/current/nodes/node1.json
expect "repair --check node" 0 "$want" ""

text want <<'EOF'
Repair/Check complete. Files checked: 2, Issues: 0, Fixed: 0
Repair Report:
  Total Files Checked: 2
  Issues Found:        0
  Files Fixed:         0

  Details:
    [OK] fixtures/current/nodes/fixture-asset-001.json
    [OK] fixtures/current/nodes/node1.json
EOF
vp repair --check nodes fixtures/current/nodes
expect "repair --check nodes" 0 "$want" ""

text want <<'EOF'
Repair/Check complete. Files checked: 0, Issues: 0, Fixed: 0
Repair Report:
  Total Files Checked: 0
  Issues Found:        0
  Files Fixed:         0
EOF
vp repair --check settings fixtures/current
expect "repair --check settings" 0 "$want" ""

text want <<'EOF'
Repair/Check complete. Files checked: 5, Issues: 0, Fixed: 0
Repair Report:
  Total Files Checked: 5
  Issues Found:        0
  Files Fixed:         0

  Details:
    [OK] fixtures/current/project.json.vpen
    [OK] fixtures/current/binds/fixture-bind-001.json
    [OK] fixtures/current/AssetMetadata/fixture-asset-001.json
    [OK] fixtures/current/nodes/fixture-asset-001.json
    [OK] fixtures/current/nodes/node1.json
EOF
snapshot() { find fixtures/current -type f ! -name .lock -exec sha256sum {} + | sort; }
before="$(snapshot)"
vp repair --check all fixtures/current
expect "repair --check all" 0 "$want" ""
vp repair all fixtures/current
expect "repair all without --check" 0 "$want" ""
assert "repair changes no project file" test "$(snapshot)" = "$before"

text want <<'EOF'
{
  "success": true,
  "message": "Repair/Check complete. Files checked: 5, Issues: 0, Fixed: 0",
  "data": {
    "total_files": 5,
    "issues_found": 0,
    "fixed_files": 0,
    "results": [
      {
        "file": "fixtures/current/project.json.vpen",
        "status": "OK",
        "details": null
      },
      {
        "file": "fixtures/current/binds/fixture-bind-001.json",
        "status": "OK",
        "details": null
      },
      {
        "file": "fixtures/current/AssetMetadata/fixture-asset-001.json",
        "status": "OK",
        "details": null
      },
      {
        "file": "fixtures/current/nodes/fixture-asset-001.json",
        "status": "OK",
        "details": null
      },
      {
        "file": "fixtures/current/nodes/node1.json",
        "status": "OK",
        "details": null
      }
    ]
  },
  "error": null
}
EOF
vp --json repair --check all fixtures/current
expect "repair --check all (json)" 0 "$want" ""

text want <<'EOF'
{
  "success": true,
  "message": "Repair/Check complete. Files checked: 0, Issues: 0, Fixed: 0",
  "data": {
    "total_files": 0,
    "issues_found": 0,
    "fixed_files": 0,
    "results": []
  },
  "error": null
}
EOF
vp repair --check settings fixtures/current --json
expect "repair --check settings (json)" 0 "$want" ""

text want <<'EOF'
Repair/Check complete. Files checked: 1, Issues: 1, Fixed: 0
Repair Report:
  Total Files Checked: 1
  Issues Found:        1
  Files Fixed:         0

  Details:
    [ERROR] fixtures/current/nodes/gone.json
      -> Could not read file: No such file or directory (os error 2)
EOF
vp repair --check node fixtures/current/nodes/gone.json
expect "repair node of a missing file" 0 "$want" ""

vp repair --check
expect "repair without a target" 1 "" "Error: Please specify a target to repair/check (project, node, nodes, settings, all).
"
vp repair --check all plain
expect "repair all of a folder that is no project" 1 "" "Error: Error executing repair: project.json.vpen not found
"
assert "repair of a folder that is no project takes no lock" test ! -e plain/.lock
mkdir -p plain/a/b
echo '{"type":"doc","content":[]}' >plain/a/b/c.json
cd plain/a/b || exit 1
vp repair --check node c.json
cd "$work" || exit 1
assert "repair node by a relative path outside a project succeeds" test "$rc" = 0 -a -z "$err"
assert "repair node by a relative path outside a project takes no lock" \
  test ! -e plain/.lock -a ! -e plain/a/.lock -a ! -e plain/a/b/.lock
vp repair --check project plain --json
expect "repair project of a folder that is no project (json)" 1 "$(failed_json "Error executing repair: project.json.vpen not found")
" ""

# A ".lock" that is a link is refused, and what it leads to keeps its content.
vp fixture -o linked
echo text >notes.txt
ln -s ../notes.txt linked/.lock
vp repair --check project linked
expect "repair with a linked lock file" 1 "" "Error: Could not acquire project lock: Failed to create lock file: linked/.lock is a symbolic link, not a regular file
"
assert "repair leaves the lock link's target alone" test "$(cat notes.txt)" = text
rm linked/.lock
ln -s project.json.vpen linked/.lock
cp linked/project.json.vpen linked.before
vp titles rename -p linked -i fixture-asset-001 -t X
expect "titles rename with a lock file linked to the metadata" 1 "" "Error: Could not acquire project lock: Failed to create lock file: linked/.lock is a symbolic link, not a regular file
"
assert "titles rename leaves the metadata alone" cmp -s linked/project.json.vpen linked.before

# A damaged project: broken metadata and a broken node file.
vp fixture -o damaged
printf '{ "id": ' >damaged/project.json.vpen
printf '{"type":"doc","content":[' >damaged/nodes/node1.json
text want <<'EOF'
Repair/Check complete. Files checked: 5, Issues: 2, Fixed: 0
Repair Report:
  Total Files Checked: 5
  Issues Found:        2
  Files Fixed:         0

  Details:
    [ERROR] damaged/project.json.vpen
      -> Invalid JSON
    [OK] damaged/binds/fixture-bind-001.json
    [OK] damaged/AssetMetadata/fixture-asset-001.json
    [OK] damaged/nodes/fixture-asset-001.json
    [ERROR] damaged/nodes/node1.json
      -> Invalid JSON: EOF while parsing a list at line 1 column 25
EOF
vp repair --check all damaged
expect "repair all of a damaged project" 0 "$want" ""

text want <<'EOF'
{
  "success": true,
  "message": "Repair/Check complete. Files checked: 1, Issues: 1, Fixed: 0",
  "data": {
    "total_files": 1,
    "issues_found": 1,
    "fixed_files": 0,
    "results": [
      {
        "file": "damaged/project.json.vpen",
        "status": "ERROR",
        "details": "Invalid JSON"
      }
    ]
  },
  "error": null
}
EOF
vp repair --json --check project damaged
expect "repair project of a damaged metadata file (json)" 0 "$want" ""

# Without --check the repair mends what the check finds, as the interface's
# repair does: each damaged file is kept beside itself first, byte for byte.
vp fixture -o mended
printf '{"id": "fixture-bind-001", "name": "本編", "nodes": {' >mended/binds/fixture-bind-001.json
printf '{"id": "fixture-asset-001", "title": "第一章", "asset_' >mended/AssetMetadata/fixture-asset-001.json
printf '{"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"残る一文' >mended/nodes/node1.json
cp -r mended mended.before
snapshot_of_mended() { find mended -type f ! -name .lock -exec sha256sum {} + | sort; }
before="$(snapshot_of_mended)"
vp repair --check all mended
assert "repair --check finds the damaged files" grep -qxF 'Repair/Check complete. Files checked: 5, Issues: 3, Fixed: 0' "$work/.out"
assert "repair --check changes nothing" test "$(snapshot_of_mended)" = "$before"
text want <<'EOF'
Repair/Check complete. Files checked: 5, Issues: 0, Fixed: 3
Repair Report:
  Total Files Checked: 5
  Issues Found:        0
  Files Fixed:         3

  Details:
    [OK] mended/project.json.vpen
    [FIXED] mended/binds/fixture-bind-001.json
      -> The damaged bind was kept beside it and rebuilt from the project's chapters
    [FIXED] mended/AssetMetadata/fixture-asset-001.json
      -> The damaged asset record was set aside
    [OK] mended/nodes/fixture-asset-001.json
    [FIXED] mended/nodes/node1.json
      -> The damaged node file was kept beside it and replaced by the text still readable in it
EOF
vp repair all mended
expect "repair all mends a damaged project" 0 "$want" ""
for file in binds/fixture-bind-001.json AssetMetadata/fixture-asset-001.json nodes/node1.json; do
  assert "repair keeps $file as it was" cmp -s "mended.before/$file" mended/$file.broken-*
done
assert "the rebuilt bind keeps its name" grep -qF '"name": "本編"' mended/binds/fixture-bind-001.json
assert "the renewed node keeps its text" grep -qF '残る一文' mended/nodes/node1.json
vp repair --check all mended
assert "a mended project checks clean" grep -qxF 'Repair/Check complete. Files checked: 4, Issues: 0, Fixed: 0' "$work/.out"
printf '{"type":' >mended/nodes/node1.json
vp repair node mended/nodes/node1.json
assert "repair node mends one node file" grep -qxF 'Repair/Check complete. Files checked: 1, Issues: 0, Fixed: 1' "$work/.out"
assert "repair node keeps each damaged copy" test "$(ls mended/nodes | grep -c '^node1.json.broken-')" = 2

# A file name with a line break and a report line after it stays on its line,
# and nothing from it reaches the terminal as a control character.
vp fixture -o hostile
forged="hostile/nodes/x
    [OK] forged.json"
printf '{"type":"doc","content":[' >"$forged"
text want <<'EOF'
Repair/Check complete. Files checked: 1, Issues: 1, Fixed: 0
Repair Report:
  Total Files Checked: 1
  Issues Found:        1
  Files Fixed:         0

  Details:
    [ERROR] hostile/nodes/x\n    [OK] forged.json
      -> Invalid JSON: EOF while parsing a list at line 1 column 25
EOF
vp repair --check node "$forged"
expect "repair of a node whose name forges a report line" 0 "$want" ""

vp migrate -p damaged
expect "migrate a damaged project" 1 "" "Error: Invalid JSON: EOF while parsing a value at line 1 column 8
"
vp project rename -p damaged -n X
expect "rename a damaged project" 1 "" "Error: Error renaming project: EOF while parsing a value at line 1 column 8
"

# -------------------------------------------------------------------- migrate
snapshot_of() { find "$1" -type f -exec sha256sum {} + | sort; }

before="$(snapshot_of fixtures/current)"
vp migrate -p fixtures/current
expect "migrate a current project" 0 "No migration needed. Project is already at version 0.1.0
" ""
text want <<'EOF'
{
  "success": true,
  "message": null,
  "data": {
    "from_version": "0.1.0",
    "to_version": "0.1.0",
    "steps": [],
    "backup_path": null,
    "dry_run": false
  },
  "error": null
}
EOF
vp migrate -p fixtures/current --json
expect "migrate a current project (json)" 0 "$want" ""
assert "migrate of a current project writes nothing" test "$(snapshot_of fixtures/current)" = "$before"

before="$(snapshot_of fixtures/old)"
text want <<'EOF'
Migration from 0.0.9 to 0.1.0:
(DRY RUN - No files were modified)
EOF
vp migrate -p fixtures/old --dry-run
expect "migrate --dry-run" 0 "$want" ""
text want <<'EOF'
{
  "success": true,
  "message": null,
  "data": {
    "from_version": "0.0.9",
    "to_version": "0.1.0",
    "steps": [],
    "backup_path": null,
    "dry_run": true
  },
  "error": null
}
EOF
vp --json migrate -p fixtures/old --dry-run --no-backup
expect "migrate --dry-run --no-backup (json)" 0 "$want" ""
assert "migrate --dry-run writes nothing" test "$(snapshot_of fixtures/old)" = "$before"
assert "migrate --dry-run makes no backup" test ! -e fixtures/old.bak

vp migrate -p fixtures/old --no-backup
expect "migrate --no-backup" 0 "Migration from 0.0.9 to 0.1.0:
" ""
assert "migrate --no-backup makes no backup" test ! -e fixtures/old.bak
assert "migrate updates the version" grep -qF '"version": "0.1.0"' fixtures/old/project.json.vpen
vp migrate -p fixtures/old
expect "migrate again after success" 0 "No migration needed. Project is already at version 0.1.0
" ""

vp fixture -o fixtures/older -v 0.0.5
cp fixtures/older/project.json.vpen older.before
vp migrate -p fixtures/older
backups=(fixtures/older.bak/*)
backup="$here/${backups[0]}"
expect "migrate with a backup" 0 "Migration from 0.0.5 to 0.1.0:
Backup created at: $backup
" ""
assert "the backup holds the old project" cmp -s older.before "$backup/project.json.vpen"
assert "the backup holds the node files" test -f "$backup/nodes/node1.json"
assert "migrate with a backup updates the version" grep -qF '"version": "0.1.0"' fixtures/older/project.json.vpen

vp fixture -o fixtures/oldest -v 0.0.1
vp migrate -p fixtures/oldest --json
backups=(fixtures/oldest.bak/*)
text want <<EOF
{
  "success": true,
  "message": null,
  "data": {
    "from_version": "0.0.1",
    "to_version": "0.1.0",
    "steps": [],
    "backup_path": "$here/${backups[0]}",
    "dry_run": false
  },
  "error": null
}
EOF
expect "migrate with a backup (json)" 0 "$want" ""

vp fixture -o fixtures/newer -v 0.2.0
vp migrate -p fixtures/newer
expect "migrate a newer project" 1 "" "Error: Project version 0.2.0 is newer than the app supports (0.1.0). Please update the app.
"
vp migrate -p plain --json
expect "migrate a folder that is no project (json)" 1 "$(failed_json "Cannot read project.json.vpen: No such file or directory (os error 2)")
" ""

# ------------------------------------------------------ closed standard handles
# What cannot be printed is dropped; the tool still does its work.
"$exe" fixture -o closed >&- 2>&-
assert "a tool with closed output handles still succeeds" test "$?" = 0
assert "a tool with closed output handles still writes its files" \
  test "$(cat closed/resources/fixture-asset-001.txt)" = "Mock asset content"

echo "$checks checks, $failures failed"
[[ $failures -eq 0 ]]
