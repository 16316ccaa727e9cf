"""The asset check: every sound, picture, text, model, animation, particle
script and movie that the demo data or the game's code names, found whole in
a run folder.

Each ask is (kind, name, asked by). A name is a path in the run folder with
"/" between folders; a "*" part stands for any one folder and a "**" part for
any number of them (the game searches a folder tree there, or the name comes
from code that joins it to a folder chosen at run time). Names are found
without regard to case, as the game finds them. A text ask's name is
"<table> <id>".

A found file is read as far as its kind allows: a WAV's RIFF and data sizes,
every MP3 frame to the end of the file, a TGA's pixels (raw or run-length), a
DDS's surfaces and mip levels, a model or animation file's own size field,
a BMP's size field, a particle script's braces. A file cut short or
otherwise unreadable is a finding too.

Findings, one a line:
  missing <kind> "<name>" asked by <source>
  broken <kind> "<name>" asked by <source>: <what is wrong>
  listed gap exists now: <kind> "<name>" (remove line <n> of the gap list)
  bad gap line <n>: <why>
  unread number at <source>: <expression>
A missing asset that data/asset-gaps.txt lists (kind, name) is a known gap
and no finding.
"""
import os
import re
import struct

SOURCE_FOLDERS = ("shared", "game")
SOUND_EXTENSIONS = (".mp3", ".wav")
NO_MODEL = 254  # the tables' "no model": nothing is loaded for it
PICTURE_EXTENSIONS = (".tga", ".dds", ".bmp", ".pcx")
KINDS = ("sound", "picture", "text", "model", "animation", "particle", "movie", "scene")


class Asks:
    def __init__(self):
        self.asks = {}  # (kind, name) -> [source, ...]
        self.unread = []  # (source, expression)

    def add(self, kind, name, source):
        if kind != "text":
            name = re.sub(r"/+", "/", name.replace("\\", "/")).strip("/")
        places = self.asks.setdefault((kind, name), [])
        if source not in places:
            places.append(source)


# ------------------------------------------------------------ tables


def read_tab(path):
    """(header, [(line number, {column: cell}), ...]) of a tab-separated table."""
    if not os.path.exists(path):
        return [], []
    with open(path, encoding="latin-1") as f:
        lines = [l.rstrip("\r\n") for l in f]
    if not lines:
        return [], []
    head = lines[0].split("\t")
    rows = []
    for number, line in enumerate(lines[1:], 2):
        cells = line.split("\t")
        if not cells or not cells[0].strip():
            continue
        rows.append((number, dict(zip(head, cells))))
    return head, rows


def cell_int(cells, column):
    try:
        return int(float(cells.get(column, "0") or 0))
    except ValueError:
        return 0


def real_name(value):
    return value and value.strip() and value.strip().lower() not in ("none", "null", "0")


FACTION_FOLDERS = {"Jevra Tessmund": "JevraTessmund", "Vossan Quorath": "VossanQuorath", "Quelmoor": "QuelMoor"}


def faction_folder(name):
    return FACTION_FOLDERS.get(name, "Unaligned")


# The sound set columns in the order of the unit events 1..10 and the word
# each file name carries.
SET_COLUMNS = (("What", "What"), ("Yes", "Yes"), ("Engage", "Engage"), ("Build", "Build"), ("Death", "Death"),
               ("Ready", "Ready"), ("Pissed", "Pissed"), ("Special", "Special"), ("Extra 2", "Extra1_"),
               ("Extra 3", "Extra2_"))


def data_asks(run, asks):
    """What the tables in the run folder name."""
    def tab(name):
        return read_tab(os.path.join(run, name))

    _, bindings = tab("modeldatabindings.tab")
    models = {cell_int(c, "Model ID"): (n, c) for n, c in bindings}
    anim_head, anims = tab("animationlookup.tab")
    anim_files = {cell_int(c, "Animation ID"): c.get("Animation Filename", "") for _, c in anims}
    _, lookups = tab("particlelookup.tab")
    particle_files = {cell_int(c, "Particle Script ID"): c.get("Particle Script Name", "") for _, c in lookups}
    _, megas = tab("particlemega.tab")
    mega_rows = {cell_int(c, "Mega Particle Script ID"): (n, c) for n, c in megas}
    _, descriptions = tab("description.txt")
    description_ids = {cell_int(c, "ID") for _, c in descriptions}

    def model(mid, source):
        if mid <= 0 or mid == NO_MODEL:
            return
        if mid not in models:
            asks.add("model", "model id %d" % mid, source)
            return
        asks.add("model", "models/%s.gr2" % models[mid][1].get("Model Name", ""), source)

    def animation(aid, source):
        if aid <= 1:  # 0 and 1: none
            return
        if aid not in anim_files:
            asks.add("animation", "animation id %d" % aid, source)
        else:
            asks.add("animation", "animations/%s.gr2" % anim_files[aid], source)

    def particle_script(pid, source):
        if pid <= 1:
            return
        name = particle_files.get(pid)
        if name is None:
            asks.add("particle", "particle script id %d" % pid, source)
        elif real_name(name):
            asks.add("particle", "pscripts/%s.prt" % name, source)

    def mega(mid, source):
        if mid <= 1:
            return
        if mid not in mega_rows:
            asks.add("particle", "particle mega-script id %d" % mid, source)
            return
        number, cells = mega_rows[mid]
        for e in range(1, 9):
            particle_script(cell_int(cells, "Emitter %d Script ID" % e), "particlemega.tab:%d" % number)

    def description(tid, source):
        if tid > 0:
            asks.add("text", "description.txt %d" % tid, source)

    def picture_particles_text(cells, where, picture_column, particle_columns):
        # The interface picture, the particle mega-scripts and the text a row names.
        picture = cells.get(picture_column, "")
        if real_name(picture):
            asks.add("picture", "textures/interface/%s.tga" % picture, where)
        for column in particle_columns:
            mega(cell_int(cells, column), where)
        description(cell_int(cells, "Text ID"), where)

    # Objects: model, icon, sound set, text.
    _, objects = tab("objdef.tab")
    _, sets = tab("soundcommandbindings.tab")
    set_rows = {c.get("Sound Set ID", ""): (n, c) for n, c in sets}
    for number, cells in objects:
        where = "objdef.tab:%d (%s)" % (number, cells.get("Name", ""))
        model(cell_int(cells, "Model ID"), where)
        icon = cells.get("Icon Name", "")
        if real_name(icon):
            asks.add("picture", "textures/interface/Icon__%s_32.tga" % icon, where)
        description(cell_int(cells, "Text ID"), where)
        set_id = cells.get("Sound Set ID", "")
        if set_id in set_rows:
            snumber, scells = set_rows[set_id]
            base = scells.get("Base Filename", "")
            if not real_name(base) or base.lower() == "silent":
                continue
            faction = faction_folder(cells.get("Mega Faction Name", ""))
            building = cells.get("Gblock Type Name") == "Building"
            source = "soundcommandbindings.tab:%d for %s" % (snumber, where)
            for column, word in SET_COLUMNS[:1] if building else SET_COLUMNS:
                count = cell_int(scells, column) & 0xFF
                for v in range(1, count + 1):
                    folder = "buildings" if building else "units"
                    asks.add("sound", "audio/%s/%s/%s/%s_%s%d.mp3" % (folder, faction, base, base, word, v), source)
        elif real_name(set_id):
            asks.add("sound", "sound set %s" % set_id, where)
    # Spells: button picture, particles, text.
    _, spells = tab("Spells.tab")
    for number, cells in spells:
        where = "Spells.tab:%d (%s)" % (number, cells.get("Spell", ""))
        picture_particles_text(cells, where, "Base Button Filename",
                               ("Caster Particle Mega-script ID", "Target Particle Mega-script ID"))
        for column, suffix in (("Caster Sound Effect", "_caster*"), ("Target Sound Effect", "_target*")):
            sound = cells.get(column, "")
            if real_name(sound):
                if ":" in sound:
                    asks.add("sound", "audio/projectiles/%s*.mp3" % sound.split(":", 1)[1][1:].replace(" ", "_"),
                             where)
                else:
                    asks.add("sound", "audio/spells/%s%s.mp3" % (sound.replace(" ", "_"), suffix), where)
    # Equipment: icon, particles, weapon sound, text.
    _, equipment = tab("equipment.tab")
    for number, cells in equipment:
        where = "equipment.tab:%d (%s)" % (number, cells.get("Name", ""))
        picture_particles_text(cells, where, "Icon Name",
                               ("Source Particle Mega-script ID", "Target Particle Mega-script ID"))
        cursor = cells.get("Cursor Name", "")
        if real_name(cursor) and cursor != "ENGAGE":
            # Searched in the unit folder of whoever wields it.
            asks.add("sound", "audio/units/*/*/%s" % (cursor if cursor.lower().endswith(".mp3") else cursor), where)
    # Upgrades: icon, text.
    _, upgrades = tab("upgrades.tab")
    for number, cells in upgrades:
        where = "upgrades.tab:%d (%s)" % (number, cells.get("Upgrade Name", ""))
        icon = cells.get("Icon Name", "")
        if real_name(icon):
            asks.add("picture", "textures/interface/TroopUpgrade__%s.tga" % icon, where)
        description(cell_int(cells, "Text ID"), where)
    # Models: every animation and particle script of a bound model, and the
    # attachments.
    for mid, (number, cells) in sorted(models.items()):
        where = "modeldatabindings.tab:%d (%s)" % (number, cells.get("Model Name", ""))
        for column, value in cells.items():
            if column.endswith("Animation ID"):
                try:
                    animation(int(value or 0), where)
                except ValueError:
                    pass
    _, pbindings = tab("particlebindings.tab")
    for number, cells in pbindings:
        # A row of a model nobody uses asks for nothing; its scripts are
        # asked for all the same, as the game reads the whole table.
        where = "particlebindings.tab:%d" % number
        for column, value in cells.items():
            if column.endswith("Particle Script ID"):
                try:
                    particle_script(int(value or 0), where)
                except ValueError:
                    pass
    _, attachments = tab("modelattachments.tab")
    for number, cells in attachments:
        for column, value in cells.items():
            if column.endswith("Model ID"):
                try:
                    model(int(value or 0), "modelattachments.tab:%d" % number)
                except ValueError:
                    pass
    _, visuals = tab("visualitem.tab")
    for number, cells in visuals:
        where = "visualitem.tab:%d (%s)" % (number, cells.get("Visual Item Name", ""))
        for suffix in ("", " 2"):
            model(cell_int(cells, "Model ID" + suffix), where)
            mega(cell_int(cells, "Particle Mega-script ID" + suffix), where)
            animation(cell_int(cells, "Animation ID" + suffix), where)
    # Every particle script of the lookup table (the game loads them all).
    for pid, name in sorted(particle_files.items()):
        if real_name(name):
            asks.add("particle", "pscripts/%s.prt" % name, "particlelookup.tab (id %d)" % pid)
    # The front end's scene scripts: their models by id.
    for scene in ("QM_FrontEnd.scn", "JT_FrontEnd.scn", "VQ_FrontEnd.scn"):
        path = os.path.join(run, scene)
        asks.add("scene", scene, "game/frontend (the menu scene of each faction)")
        if os.path.exists(path):
            for number, line in enumerate(open(path, encoding="latin-1"), 1):
                m = re.match(r"\s*DBID\s+(\d+)", line)
                if m:
                    model(int(m.group(1)), "%s:%d" % (scene, number))
    # Each map's sound list and string table.
    maps = os.path.join(run, "maps")
    for base, _, files in os.walk(maps):
        for name in sorted(files):
            if name.lower().endswith(".bms"):
                map_asks(os.path.join(base, name), os.path.relpath(os.path.join(base, name), run), asks)
    return description_ids


def bms_chunks(path):
    """{four-letter id: data} of a map file's chunks; None when unreadable."""
    try:
        data = open(path, "rb").read()
    except OSError:
        return None
    chunks = {}
    at = 16
    while at + 16 <= len(data):
        cid = data[at:at + 4][::-1].decode("latin-1")
        size = struct.unpack_from("<I", data, at + 8)[0]
        if size > len(data) - at - 16:
            return None
        chunks.setdefault(cid, data[at + 16:at + 16 + size])
        at += 16 + size
    return chunks


def id_texts(data):
    """[(id, text)] of an id and text list; None when it does not parse."""
    ids = []
    at = 0
    while True:
        if at + 4 > len(data):
            return None
        value = struct.unpack_from("<I", data, at)[0]
        at += 4
        if value == 0:
            break
        ids.append(value)
    out = []
    for value in ids:
        end = data.find(b"\0", at)
        if end < 0:
            return None
        out.append((value, data[at:end].decode("latin-1")))
        at = end + 1
    return out


def map_asks(path, rel, asks):
    chunks = bms_chunks(path)
    if chunks is None:
        asks.add("map", rel, "maps (a map whose chunks do not read)")
        return
    sounds = chunks.get("SNDL")
    if sounds:
        entries = id_texts(sounds)
        if entries is None:
            asks.add("map", rel + " sound list", rel)
        for sid, text in entries or []:
            # A script plays it as a voice (as MP3 whatever its extension), a
            # sound or the music, all under "audio".
            asks.add("sound", "audio/" + text, "%s sound %d" % (rel, sid))
    strings = chunks.get("STBL")
    if strings and id_texts(strings) is None:
        asks.add("map", rel + " string table", rel)


# ------------------------------------------------------------ code


LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
ASSET_EXT = re.compile(r"\.(mp3|wav|tga|dds|bmp|pcx|gr2|prt|scn|bik)$", re.I)

# Literals with an asset's extension that name no file the game reads: parts
# of a name the code completes, names it writes, names of other programs'
# folders. Each with why.
NOT_READ = {
    "800x600.tga": "a suffix of KestsALL_%s (asked below)",
    "1024x768.tga": "a suffix of KestsALL_%s",
    "1280x1024.tga": "a suffix of KestsALL_%s",
    "1600x1200.tga": "a suffix of KestsALL_%s",
    ".mp3": "an extension the code appends",
    ".wav": "an extension the code appends",
    ".tga": "an extension the code appends",
    ".dds": "an extension the code appends",
    ".gr2": "an extension the code appends",
    ".bik": "an extension the code appends",
    "sskests###.tga": "a screen shot the game writes",
}
# Names the code joins from parts: (source, kind, name).
COMPOSED = [("game/program/mainpics.cpp", "picture", "textures/interface/KestsALL_%s.tga" % size)
            for size in ("800x600", "1024x768", "1280x1024", "1600x1200")]

# Folders each kind's plain names are searched under.
KIND_OF_EXTENSION = {".mp3": "sound", ".wav": "sound", ".tga": "picture", ".dds": "picture", ".bmp": "picture",
                     ".pcx": "picture", ".gr2": "model", ".prt": "particle", ".scn": "scene", ".bik": "movie"}
KIND_FOLDER = {"sound": "audio/**", "picture": "**", "model": "**", "particle": "pscripts", "scene": ".",
               "movie": "Movies"}


CODE_TOKENS = re.compile(r'"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'|//[^\n]*|/\*.*?\*/', re.S)


def strip_comments(text):
    """The text with comments blanked (strings kept), lines kept in place."""
    def blank(m):
        token = m.group(0)
        if token.startswith("//"):
            return ""
        if token.startswith("/*"):
            return "\n" * token.count("\n")
        return token
    return CODE_TOKENS.sub(blank, text)


def source_files(root):
    for folder in SOURCE_FOLDERS:
        for base, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(base, name)
                    yield os.path.relpath(path, root), strip_comments(
                        open(path, encoding="utf-8", errors="replace").read())


def unescape(literal):
    return literal.replace("\\\\", "\\")


def constants(sources):
    """{NAME: value} of every integer constant the sources define."""
    found = {}
    for _, text in sources:
        for m in re.finditer(r"\b([A-Za-z_]\w*)\s*=\s*(-?\d+)\b", text):
            found.setdefault(m.group(1), int(m.group(2)))
    return found


def split_top(expr, sep):
    depth = 0
    for i, c in enumerate(expr):
        if c in "([":
            depth += 1
        elif c in ")]":
            depth -= 1
        elif depth == 0 and expr.startswith(sep, i):
            return expr[:i], expr[i + len(sep):]
    return None


def numbers_of(expr, names):
    """The set of values an argument expression can take; None when it
    cannot be read."""
    expr = expr.strip()
    while expr.startswith("(") and split_top(expr[1:], ")") and split_top(expr[1:], ")")[1].strip() == "":
        expr = expr[1:-1].strip()
    ternary = split_top(expr, "?")
    if ternary:
        branches = split_top(ternary[1], ":")
        if not branches:
            return None
        a, b = numbers_of(branches[0], names), numbers_of(branches[1], names)
        return None if a is None or b is None else a | b
    plus = split_top(expr, "+")
    if plus:
        a, b = numbers_of(plus[0], names), numbers_of(plus[1], names)
        return None if a is None or b is None else {x + y for x in a for y in b}
    m = re.fullmatch(r"rand\(\)\s*%\s*(\d+)", expr)
    if m:
        return set(range(int(m.group(1))))
    if re.fullmatch(r"rand\(\)\s*&\s*1", expr):
        return {0, 1}
    if re.fullmatch(r"-?\d+", expr):
        return {int(expr)}
    if expr in names:
        return {names[expr]}
    return None


def call_arguments(text, at):
    """The argument text of the call whose "(" is at text[at]."""
    depth = 0
    for i in range(at, len(text)):
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                return text[at + 1:i]
    return ""


def game_message_numbers(sources, asks):
    """The numbers the code hands to the game message player, with where."""
    names = constants(sources)
    out = {}
    texts = dict(sources)
    for rel, text in sources:
        if rel.startswith("shared/sound/sound."):
            continue
        for m in re.finditer(r"\b(?:sound_PlayGameMessage|playGameMessage)\s*\(", text):
            args = call_arguments(text, m.end() - 1)
            line = text.count("\n", 0, m.start()) + 1
            source = "%s:%d" % (rel, line)
            if re.fullmatch(r"\s*int(\s+\w+)?\s*", args):
                continue  # a declaration
            # A constant of the same file before one of another.
            values = numbers_of(args, dict(names, **constants([(rel, text)])))
            if values is None:
                values = special_numbers(rel, args, texts)
            if values is None:
                asks.unread.append((source, args.strip()))
                continue
            for v in values:
                out.setdefault(v, []).append(source)
    return out


def special_numbers(rel, args, texts):
    """The calls whose number comes from a table or a caller."""
    text = texts.get(rel, "")
    if rel == "game/ui/sysmsg.cpp" and "k.voice" in args:
        block = re.search(r"kKinds\[[^\]]*\]\s*=\s*\{(.*?)\};", text, re.S)
        values = set()
        for voice, two in re.findall(r"\{\s*(-?\d+)\s*,\s*(\d+)\s*,", block.group(1) if block else ""):
            if int(voice) >= 0:
                values |= {int(voice), int(voice) + 1} if int(two) else {int(voice)}
        return values or None
    if rel == "game/ui/c3cmd.cpp" and args.strip() == "gameMessage":
        values = set()
        for m in re.finditer(r"\bOwnTeamLine\s*\(", text):
            inner = call_arguments(text, m.end() - 1)
            parts = split_top(inner, ",")
            if parts and re.fullmatch(r"\s*\d+\s*", parts[1]) and int(parts[1]) > 0:
                values.add(int(parts[1]))
        return values
    return None


def code_asks(root, asks):
    sources = list(source_files(root))
    for rel, text in sources:
        for m in LITERAL.finditer(text):
            literal = unescape(m.group(1))
            if not ASSET_EXT.search(literal) or "%" in literal or "<" in literal:
                continue
            if literal in NOT_READ:
                continue
            line = text.count("\n", 0, m.start()) + 1
            ext = os.path.splitext(literal)[1].lower()
            kind = KIND_OF_EXTENSION[ext]
            base = literal.replace("\\", "/").split("/")[-1]
            if kind == "model" and ("animations/" in literal.replace("\\", "/").lower()):
                kind = "animation"
            asks.add(kind, "%s/%s" % (KIND_FOLDER[kind], base), "%s:%d" % (rel, line))
    for source, kind, name in COMPOSED:
        asks.add(kind, name, source)
    for n, places in sorted(game_message_numbers(sources, asks).items()):
        for place in places:
            asks.add("sound", "audio/GameMessage/GameMessage_%02d.mp3" % n, place)
    # The splashes play in the order of their table.
    for rel, text in sources:
        m = re.search(r"kSplashSequence\[[^\]]*\]\s*=\s*\{([^}]*)\}", text)
        if m:
            for n in sorted({int(v) for v in re.findall(r"\d+", m.group(1))}):
                asks.add("sound", "audio/ambient/Water_Splash_%02d.mp3" % n, rel)


# ------------------------------------------------------------ the run folder


def find_files(run, name):
    """The files a name stands for (see the module's text)."""
    folders = [run]
    parts = [p for p in name.split("/") if p]
    for k, part in enumerate(parts):
        last = k == len(parts) - 1
        found = []
        for folder in folders:
            if part == "**":
                for base, dirs, _ in os.walk(folder):
                    found.append(base)
                continue
            if part == ".":
                found.append(folder)
                continue
            try:
                entries = os.listdir(folder)
            except OSError:
                continue
            if "*" in part:
                rx = re.compile(re.escape(part.lower()).replace(r"\*", ".*") + "$")
                found += [os.path.join(folder, e) for e in entries if rx.match(e.lower())]
            else:
                found += [os.path.join(folder, e) for e in entries if e.lower() == part.lower()]
        folders = found
        if last:
            return sorted(f for f in folders if os.path.isfile(f))
    return []


def sound_alternatives(name):
    """A sound named by code or a map may be turned to MP3 (the force-mp3
    flag, the voices) or WAV (ambience) on its way."""
    stem, ext = os.path.splitext(name)
    if ext.lower() in SOUND_EXTENSIONS:
        return [name] + [stem + e for e in SOUND_EXTENSIONS if e != ext.lower()]
    return [name]


def whole(path):
    """None when the file reads whole as its kind, else what is wrong."""
    try:
        data = open(path, "rb").read()
    except OSError as e:
        return "cannot be read (%s)" % e.strerror
    if not data:
        return "is empty"
    ext = os.path.splitext(path)[1].lower()
    try:
        check = {".wav": wav_whole, ".mp3": mp3_whole, ".tga": tga_whole, ".dds": dds_whole, ".gr2": gr2_whole,
                 ".bmp": bmp_whole, ".prt": prt_whole}.get(ext)
        return check(data) if check else None
    except (struct.error, IndexError):
        return "is cut short (%d bytes)" % len(data)


def wav_whole(d):
    if d[:4] != b"RIFF" or d[8:12] != b"WAVE":
        return "has no RIFF WAVE header"
    if struct.unpack_from("<I", d, 4)[0] + 8 > len(d):
        return "is cut short (%d of %d bytes)" % (len(d), struct.unpack_from("<I", d, 4)[0] + 8)
    at = 12
    while at + 8 <= len(d):
        cid, size = d[at:at + 4], struct.unpack_from("<I", d, at + 4)[0]
        if cid == b"data":
            return None if at + 8 + size <= len(d) else "is cut short (%d of %d bytes)" % (len(d), at + 8 + size)
        at += 8 + size + (size & 1)
    return "has no data chunk"


MP3_BITRATES = {(3, 3): [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
                (2, 3): [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160]}
MP3_RATES = {3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000]}


def mp3_whole(d):
    at = 0
    if d[:3] == b"ID3" and len(d) >= 10:
        at = 10 + ((d[6] & 0x7F) << 21 | (d[7] & 0x7F) << 14 | (d[8] & 0x7F) << 7 | (d[9] & 0x7F))
    end = len(d) - 128 if len(d) >= 128 and d[-128:-125] == b"TAG" else len(d)
    frames = 0
    while at < end:
        if end - at < 4 or d[at] != 0xFF or (d[at + 1] & 0xE0) != 0xE0:
            return "is cut short or broken at byte %d of %d (after %d frames)" % (at, len(d), frames)
        version, layer = (d[at + 1] >> 3) & 3, (d[at + 1] >> 1) & 3
        bit_index, rate_index, padding = d[at + 2] >> 4, (d[at + 2] >> 2) & 3, (d[at + 2] >> 1) & 1
        if layer != 1 or version == 1 or rate_index == 3 or bit_index in (0, 15):
            return "has a frame header it cannot read at byte %d" % at
        bitrate = MP3_BITRATES[(3 if version == 3 else 2, 3)][bit_index] * 1000
        rate = MP3_RATES[version][rate_index]
        size = (144 if version == 3 else 72) * bitrate // rate + padding
        if at + size > end:
            return "is cut short (%d of %d bytes, in frame %d)" % (len(d), at + size, frames + 1)
        at += size
        frames += 1
    return None if frames else "holds no frame"


def tga_whole(d):
    id_len, map_type, kind = d[0], d[1], d[2]
    map_len, map_bits = struct.unpack_from("<H", d, 5)[0], d[7]
    width, height, bits = struct.unpack_from("<H", d, 12)[0], struct.unpack_from("<H", d, 14)[0], d[16]
    at = 18 + id_len + (map_len * ((map_bits + 7) // 8) if map_type else 0)
    pixel = (bits + 7) // 8
    count = width * height
    if kind in (1, 2, 3):
        need = at + count * pixel
        return None if len(d) >= need else "is cut short (%d of %d bytes)" % (len(d), need)
    if kind in (9, 10, 11):
        done = 0
        while done < count:
            if at >= len(d):
                return "is cut short (%d of %d pixels)" % (done, count)
            head = d[at]
            n = (head & 0x7F) + 1
            at += 1 + (pixel if head & 0x80 else n * pixel)
            done += n
        return None if at <= len(d) else "is cut short (its last run)"
    return "has an image type it cannot read (%d)" % kind


def dds_whole(d):
    if d[:4] != b"DDS ":
        return "has no DDS header"
    height, width = struct.unpack_from("<I", d, 12)[0], struct.unpack_from("<I", d, 16)[0]
    mips = max(1, struct.unpack_from("<I", d, 28)[0])
    flags, fourcc, bits = struct.unpack_from("<I", d, 80)[0], d[84:88], struct.unpack_from("<I", d, 88)[0]
    caps2 = struct.unpack_from("<I", d, 112)[0]
    faces = 6 if caps2 & 0x200 else 1
    need = 128
    for _ in range(faces):
        w, h = width, height
        for _ in range(mips):
            if flags & 0x4:
                block = 8 if fourcc == b"DXT1" else 16
                need += max(1, (w + 3) // 4) * max(1, (h + 3) // 4) * block
            else:
                need += w * h * max(1, bits // 8)
            w, h = max(1, w // 2), max(1, h // 2)
    return None if len(d) >= need else "is cut short (%d of %d bytes)" % (len(d), need)


def gr2_whole(d):
    if d[:4] != b"ORUG":
        return "has no model header"
    size = struct.unpack_from("<I", d, 24)[0]
    return None if len(d) >= size else "is cut short (%d of %d bytes)" % (len(d), size)


def bmp_whole(d):
    if d[:2] != b"BM":
        return "has no BMP header"
    size = struct.unpack_from("<I", d, 2)[0]
    return None if len(d) >= size else "is cut short (%d of %d bytes)" % (len(d), size)


def prt_whole(d):
    text = d.decode("latin-1")
    depth = 0
    for c in strip_comments(text):
        depth += c == "{"
        depth -= c == "}"
        if depth < 0:
            return "closes a brace it never opened"
    return None if depth == 0 else "is cut short (%d braces left open)" % depth


# ------------------------------------------------------------ the gap list


def read_gaps(path, findings):
    """{(kind, name): (line, asked by, reason)} of the gap list; bad lines are findings."""
    gaps = {}
    if not os.path.exists(path):
        return gaps
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        cells = line.split("\t")
        if len(cells) != 4 or not all(c.strip() for c in cells):
            findings.append("bad gap line %d: wants <kind><TAB><name><TAB><asked by><TAB><reason>" % number)
            continue
        if cells[0] not in KINDS and cells[0] != "map":
            findings.append("bad gap line %d: no kind \"%s\"" % (number, cells[0]))
            continue
        gaps[(cells[0], cells[1])] = (number, cells[2], cells[3])
    return gaps


def check(root, run, gap_file, listing=False, out=print):
    """Runs the asset check; returns the findings' count."""
    asks = Asks()
    description_ids = data_asks(run, asks)
    code_asks(root, asks)
    findings = []
    gaps = read_gaps(gap_file, findings)
    still = set()
    judged = {}  # file -> what is wrong with it, or None; each broken file is named once
    for (kind, name), places in sorted(asks.asks.items()):
        asked = "; ".join(places)
        if listing:
            out("%s\t%s\t%s" % (kind, name, asked))
        problem = None
        if kind == "text":
            table, tid = name.split(" ", 1)
            if int(tid) not in description_ids:
                problem = "missing"
        elif " id " in name or name.endswith((" sound list", " string table")) or kind == "map":
            problem = "missing"
        else:
            files = []
            for alt in (sound_alternatives(name) if kind == "sound" else [name]):
                files = find_files(run, alt)
                if files:
                    break
            if not files:
                problem = "missing"
            else:
                for f in files:
                    if f in judged:
                        continue
                    why = judged[f] = whole(f)
                    if why:
                        findings.append("broken %s \"%s\" asked by %s: %s %s" %
                                        (kind, os.path.relpath(f, run), places[0], os.path.relpath(f, run), why))
        if problem:
            if (kind, name) in gaps:
                still.add((kind, name))
            else:
                findings.append("missing %s \"%s\" asked by %s" % (kind, name, places[0]))
    for key, (number, _, _) in sorted(gaps.items(), key=lambda g: g[1][0]):
        if key not in still:
            findings.append("listed gap exists now: %s \"%s\" (remove line %d of the gap list)" %
                            (key[0], key[1], number))
    for source, expr in asks.unread:
        findings.append("unread number at %s: %s" % (source, expr))
    for line in findings:
        out(line)
    return len(findings)
