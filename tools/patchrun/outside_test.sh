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
echo "patchrun outside check passed"
exit 0
