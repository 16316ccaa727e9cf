#!/bin/bash
# patchrun against python3's http.server: --check lists the changed file
# without writing it; a run updates it
# ("done updated=1", exit 0), and a second run finds everything current.
set -u
PATCHRUN=$1
WORK=$2
rm -rf "$WORK"
mkdir -p "$WORK/served/files" "$WORK/install"
printf 'new contents of the file\n' > "$WORK/served/files/a.txt"
printf 'unchanged\n' > "$WORK/served/files/b.txt"
printf 'old\n' > "$WORK/install/a.txt"
printf 'unchanged\n' > "$WORK/install/b.txt"
size_a=$(stat -c %s "$WORK/served/files/a.txt")
size_b=$(stat -c %s "$WORK/served/files/b.txt")
cat > "$WORK/served/manifest.xml" <<XML
<?xml version="1.0"?>
<MosselPatcher Version="1">
 <Product Name="Oru">
  <Directory Name="files" LocalName="." RemotePath="files">
   <File Name="a.txt" TotalSize="$size_a" Compressed="no"/>
   <File Name="b.txt" TotalSize="$size_b" Compressed="no"/>
  </Directory>
 </Product>
</MosselPatcher>
XML
cd "$WORK/served" || exit 1
python3 -u -m http.server 0 --bind 127.0.0.1 > "$WORK/server.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null' EXIT
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/.*port \([0-9][0-9]*\).*/\1/p' "$WORK/server.log" | head -1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "no server port"; cat "$WORK/server.log"; exit 1; }
cd "$WORK" || exit 1
listed=$("$PATCHRUN" "http://127.0.0.1:$port/manifest.xml" "$WORK/install" --check); code=$?
echo "$listed"
[ $code -eq 0 ] || { echo "--check exit $code"; exit 1; }
echo "$listed" | grep -qx "fetch a.txt $size_a" || { echo "--check did not list a.txt"; exit 1; }
[ "$(cat "$WORK/install/a.txt")" = "old" ] || { echo "--check wrote"; exit 1; }
first=$("$PATCHRUN" "http://127.0.0.1:$port/manifest.xml" "$WORK/install"); code=$?
echo "$first"
[ $code -eq 0 ] || { echo "first run exit $code"; exit 1; }
[ "$(echo "$first" | tail -1)" = "done updated=1" ] || { echo "first run did not end with done updated=1"; exit 1; }
echo "$first" | grep -qx "updated a.txt" || { echo "a.txt not updated"; exit 1; }
cmp -s "$WORK/served/files/a.txt" "$WORK/install/a.txt" || { echo "a.txt differs"; exit 1; }
second=$("$PATCHRUN" "http://127.0.0.1:$port/manifest.xml" "$WORK/install"); code=$?
echo "$second"
[ $code -eq 0 ] || { echo "second run exit $code"; exit 1; }
[ "$(echo "$second" | tail -1)" = "current" ] || { echo "second run not current"; exit 1; }
ls "$WORK/install" | grep -q '\.pt' && { echo "a temporary file was left"; exit 1; }

# A run killed mid-download left a temporary behind (its process is gone):
# the next run removes it; one of a process still running stays.
sleep 0 & gone=$!
wait $gone
printf 'partial' > "$WORK/install/a.txt.pt${gone}_0"
printf 'running' > "$WORK/install/a.txt.pt$$_0"
printf 'older\n' > "$WORK/install/a.txt"
third=$("$PATCHRUN" "http://127.0.0.1:$port/manifest.xml" "$WORK/install"); code=$?
echo "$third"
[ $code -eq 0 ] || { echo "third run exit $code"; exit 1; }
[ -e "$WORK/install/a.txt.pt${gone}_0" ] && { echo "the stale temporary was left"; exit 1; }
[ -e "$WORK/install/a.txt.pt$$_0" ] || { echo "a running process's temporary was removed"; exit 1; }
rm -f "$WORK/install/a.txt.pt$$_0"

# An entry to delete outside the installation is refused (110) as any other
# outside entry is, the file outside stays, and the last line says error.
printf 'keep me\n' > "$WORK/victim.txt"
cat > "$WORK/served/delete.xml" <<XML
<?xml version="1.0"?>
<MosselPatcher Version="1">
 <Product Name="Oru">
  <Directory Name="up" LocalName=".." RemotePath="files">
   <File Name="victim.txt" Delete="yes" TotalSize="8" Compressed="no"/>
  </Directory>
  <Directory Name="files" LocalName="." RemotePath="files">
   <File Name="b.txt" TotalSize="$size_b" Compressed="no"/>
  </Directory>
 </Product>
</MosselPatcher>
XML
fourth=$("$PATCHRUN" "http://127.0.0.1:$port/delete.xml" "$WORK/install"); code=$?
echo "$fourth"
[ $code -eq 1 ] || { echo "outside delete: exit $code"; exit 1; }
echo "$fourth" | grep -q '^refused 110 ../victim.txt ' || { echo "outside delete not refused with 110"; exit 1; }
[ -e "$WORK/victim.txt" ] || { echo "the file outside was deleted"; exit 1; }
echo "$fourth" | tail -1 | grep -q '^error 110 ' || { echo "outside delete: the last line is not an error"; exit 1; }

# A manifest over the 5,000,000-byte limit is reported as that, once.
{ printf '<?xml version="1.0"?>\n<MosselPatcher Version="1"><Product Name="Oru">'
  head -c 5100000 /dev/zero | tr '\0' ' '
  printf '</Product></MosselPatcher>\n'; } > "$WORK/served/huge.xml"
fifth=$("$PATCHRUN" "http://127.0.0.1:$port/huge.xml" "$WORK/install"); code=$?
echo "$fifth"
[ $code -eq 1 ] || { echo "huge manifest: exit $code"; exit 1; }
[ "$(echo "$fifth" | tail -1)" = "error 30 The patch manifest is larger than 5000000 bytes." ] ||
  { echo "huge manifest not reported as such"; exit 1; }
rm -f "$WORK/served/huge.xml"

# A file that fails its check (a wrong CRC, a wrong size: code 44) keeps its
# old copy and the run goes on to the next file; a transfer cut short stops
# the run there. Either way the run ends "not up to date" with exit 1.
# A server that sends half of c1.txt and hangs up; everything else whole.
cat > "$WORK/cutserver.py" <<'PY'
import http.server, os, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if self.path.endswith("/c1.txt"):
            body = open(os.path.join("files", "c1.txt"), "rb").read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        super().do_GET()
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print("port %d" % server.server_address[1], flush=True)
server.serve_forever()
PY
(cd "$WORK/served" && exec python3 -u "$WORK/cutserver.py") > "$WORK/cut.log" 2>&1 &
cutserver=$!
trap 'kill $server $cutserver 2>/dev/null' EXIT
cutport=""
for _ in $(seq 1 100); do
  cutport=$(sed -n 's/^port \([0-9][0-9]*\)$/\1/p' "$WORK/cut.log" | head -1)
  [ -n "$cutport" ] && break
  sleep 0.1
done
[ -n "$cutport" ] || { echo "no cut server port"; cat "$WORK/cut.log"; exit 1; }
for name in c1 c2; do
  head -c 3000 /dev/urandom > "$WORK/served/files/$name.txt"
done
size_c=3000
# name | first file's attributes | port | second updated | last line
while IFS='|' read -r case attrs useport second last; do
  printf 'old %s\n' c1 > "$WORK/install/c1.txt"
  printf 'old %s\n' c2 > "$WORK/install/c2.txt"
  cat > "$WORK/served/two.xml" <<XML
<?xml version="1.0"?>
<MosselPatcher Version="1">
 <Product Name="Oru">
  <Directory Name="files" LocalName="." RemotePath="files">
   <File Name="c1.txt" $attrs Compressed="no"/>
   <File Name="c2.txt" TotalSize="$size_c" Compressed="no"/>
  </Directory>
 </Product>
</MosselPatcher>
XML
  [ "$useport" = cut ] && p=$cutport || p=$port
  out=$("$PATCHRUN" "http://127.0.0.1:$p/two.xml" "$WORK/install"); code=$?
  echo "$out"
  [ $code -eq 1 ] || { echo "$case: exit $code, not 1"; exit 1; }
  [ "$(echo "$out" | tail -1)" = "$last" ] || { echo "$case: the last line is not: $last"; exit 1; }
  [ "$(cat "$WORK/install/c1.txt")" = "old c1" ] || { echo "$case: the failed file was replaced"; exit 1; }
  if [ "$second" = yes ]; then
    echo "$out" | grep -qx "updated c2.txt" || { echo "$case: the next file was not updated"; exit 1; }
    cmp -s "$WORK/served/files/c2.txt" "$WORK/install/c2.txt" || { echo "$case: c2.txt differs"; exit 1; }
  else
    echo "$out" | grep -Eq "^(updated|refused [0-9]+) c2.txt" && { echo "$case: the run went on after a cut transfer"; exit 1; }
    [ "$(cat "$WORK/install/c2.txt")" = "old c2" ] || { echo "$case: c2.txt was replaced"; exit 1; }
  fi
  ls "$WORK/install" | grep -q '\.pt' && { echo "$case: a temporary file was left"; exit 1; }
done <<'CASES'
wrong CRC|TotalSize="3000" UseCRC="yes" CRC="12345"|plain|yes|error 44 the installation is not up to date (updated=1)
wrong size|TotalSize="3005"|plain|yes|error 44 the installation is not up to date (updated=1)
cut transfer|TotalSize="3000"|cut|no|error 30 the installation is not up to date (updated=0)
CASES
echo "patchrun outside check passed"
exit 0
