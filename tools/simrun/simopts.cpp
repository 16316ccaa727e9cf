// simrun's command line (see simopts.h).
#include "tools/simrun/simopts.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "game/net/p2p.h"
#include "game/sim/teammgr.h"
#include "platform/net/winsock.h"

namespace {
// The options that take a value, so that a bad or missing value is told from
// an option that does not exist.
bool TakesValue(const std::string& option) {
    // Every option here must also have its branch in simopts_Parse, and a new option with a value
    // belongs in both places. One left out here would still parse when its value is good, but a
    // bad or missing value would be reported as an unknown option.
    static const char* const kOptions[] = {"--list-objects-at",
                                           "--data",
                                           "--frames",
                                           "--seed",
                                           "--local-team",
                                           "--map",
                                           "--load",
                                           "--record",
                                           "--replay",
                                           "--commands",
                                           "--save",
                                           "--save-at",
                                           "--speed",
                                           "--type",
                                           "--kest",
                                           "--crand-seed",
                                           "--render-every",
                                           "--net-loss",
                                           "--net-seed",
                                           "--host",
                                           "--join",
                                           "--quit-at",
                                           "--leave-at",
                                           "--test-lie",
                                           "--test-forge",
                                           "--dump-state",
                                           "--test-set-hit-points",
                                           "--test-place",
                                           "--computer"};
    // The match is exact and case counts, so a form such as "--seed=5" is not recognised; the
    // value has to be the next argument.
    for (const char* known : kOptions)
        if (option == known) return true;
    return false;
}

// KIND[:FRAME] of --test-lie.
bool ParseLie(const char* text, SimOptions* o) {
    // A null text means the option was the last argument. Refusing it here lets simopts_Parse fall
    // through to its "needs a value" message.
    if (!text) return false;
    std::string t = text;
    size_t colon = t.find(':');
    // The frame when no ":FRAME" follows. For example "flood" gives lie "flood" from frame 1, and
    // "flood:50" gives the same lie from frame 50.
    long long at = 1;
    if (colon != std::string::npos) {
        // The number is read out of t itself, so this has to come before the erase below, which
        // cuts t down to the kind. "flood:" fails here, because an empty number is refused.
        if (!simopts_ParseNumber(t.c_str() + colon + 1, 1, INT_MAX, &at)) return false;
        t.erase(colon);
    }
    // An empty kind is refused too, so a lie that parsed is a non-empty string. The check for a
    // networked peer at the end of simopts_Parse relies on that to tell whether the option was
    // given.
    if (t != "flood" && t != "future-record" && t != "wrong-record" && t != "forge-held") return false;
    o->lie = t;
    o->lieAt = (int)at;
    return true;
}

// F:OFFSET:ACK:CONTENT[:EVERY] of --test-forge; OFFSET may be negative, or
// "random".
bool ParseForge(const char* text, SimOptions* o) {
    if (!text) return false;
    std::vector<std::string> parts;
    std::string t = text;
    // Splits at every colon and keeps empty parts: "10::2:chat" gives "10", "", "2" and "chat",
    // and the empty offset is then refused as a number. The loop has no condition of its own; it
    // ends once the last part, the one with no colon after it, has been stored.
    for (size_t at = 0;;) {
        size_t colon = t.find(':', at);
        parts.push_back(t.substr(at, colon == std::string::npos ? std::string::npos : colon - at));
        if (colon == std::string::npos) break;
        at = colon + 1;
    }
    if (parts.size() != 4 && parts.size() != 5) return false;
    // Filled in apart from the options and copied over only at the end, so a text that fails
    // halfway leaves o->forge as it was. The fields not set below keep the defaults of SimForge.
    SimForge f;
    long long v = 0;
    // Frame 0 is refused because SimForge uses it for "no forging"; the networked check in
    // simopts_Parse likewise takes a frame above 0 to mean that the option was given.
    if (!simopts_ParseNumber(parts[0].c_str(), 1, INT_MAX, &v)) return false;
    f.frame = (int)v;
    if (parts[1] == "random") {
        f.randomOffset = true;
    } else {
        // The sign is taken off first, so that the bounds apply to the size of the offset: "-5" is
        // read as 5 and stored as -5, while "--5" leaves "-5", which is below 0 and refused. The
        // test for an empty part comes before the look at its first character.
        bool negative = !parts[1].empty() && parts[1][0] == '-';
        // The limit is the largest 16-bit value, as packet ids are 16 bits wide, so the stored
        // offset lies from -65535 to 65535 and the cast to int loses nothing.
        if (!simopts_ParseNumber(parts[1].c_str() + (negative ? 1 : 0), 0, 65535, &v)) return false;
        f.offset = negative ? -(int)v : (int)v;
    }
    if (!simopts_ParseNumber(parts[2].c_str(), 0, 65535, &v)) return false;
    f.ack = (int)v;
    f.content = parts[3];
    // Forge picks the packet's body by comparing this word, and a word it does not know would go
    // out as a bare header, just as "empty" does. Refusing other words here keeps a misspelling
    // from passing for "empty".
    if (f.content != "empty" && f.content != "chat" && f.content != "command" && f.content != "malformed") return false;
    // Without the fifth part every stays 0, which forges once. With it the least is 1, so
    // "10:-5:2:chat:3" forges after frames 10, 13, 16 and so on.
    if (parts.size() == 5) {
        if (!simopts_ParseNumber(parts[4].c_str(), 1, INT_MAX, &v)) return false;
        f.every = (int)v;
    }
    o->forge = f;
    return true;
}

// A fraction from 0 to 1 ("0.05" for 5%).
bool ParseFraction(const char* text, double* out) {
    // strtod reports an empty text as 0 with end at its start, which the checks below would take
    // for a valid 0, so it is refused beforehand.
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    double v = strtod(text, &end);
    // The range test is written as a negated "inside" because NaN, which strtod accepts as a word,
    // fails both comparisons and is refused this way; "v < 0 || v > 1" would let it through. A
    // non-null character at end means trailing text, as in "0.05x" or "5%".
    if (errno || *end || !(v >= 0.0 && v <= 1.0)) return false;
    *out = v;
    return true;
}
// Decimal numbers separated by ':', each within its bounds.
bool ParseNumbers(const char* text, int count, const long long (*bounds)[2], int* const* out) {
    // Values go straight to the fields behind out, so when a later number is bad the earlier ones
    // have already been written. The caller then gives up on the whole command line, so the
    // half-filled options are not meant to be used after a false.
    if (!text) return false;
    std::string t = text;
    size_t at = 0;
    for (int i = 0; i < count; i++) {
        // The last number takes all the rest of the text. With three numbers wanted, "1:2:3:4"
        // therefore leaves "3:4" for the last one, which fails as a number, and "1:2" fails
        // because no colon follows the 2.
        size_t end = i + 1 < count ? t.find(':', at) : t.size();
        long long v = 0;
        if (end == std::string::npos ||
            !simopts_ParseNumber(t.substr(at, end - at).c_str(), bounds[i][0], bounds[i][1], &v))
            return false;
        *out[i] = (int)v;
        // Steps over the colon. After the last number this lies past the end of the text, but the
        // loop is over by then and it is not used.
        at = end + 1;
    }
    return true;
}

// "F:ID:HP".
bool ParseHitPoints(const char* text, SimOptions* o) {
    // The rows follow the order of the text, and so must the pointers in out: ParseNumbers pairs
    // them by position alone. The hit points may be any 32-bit value, zero and negative ones
    // included.
    static const long long kBounds[3][2] = {{0, INT_MAX}, {1, 65535}, {INT32_MIN, INT32_MAX}};
    int* const out[3] = {&o->setHitPointsAt, &o->setHitPointsID, &o->setHitPoints};
    return ParseNumbers(text, 3, kBounds, out);
}

// "F:DEF:X:Y:TEAM".
bool ParsePlace(const char* text, SimOptions* o) {
    // Rows in the order frame, definition, X, Y, team, matching out below. Cells run from 0 to
    // 1023 on both axes, and unlike --computer this option takes team 0.
    static const long long kBounds[5][2] = {{0, INT_MAX}, {1, 65535}, {0, 1023}, {0, 1023}, {0, TEAM_COUNT - 1}};
    int* const out[5] = {&o->placeAt, &o->placeDef, &o->placeX, &o->placeY, &o->placeTeam};
    return ParseNumbers(text, 5, kBounds, out);
}
}  // namespace

// The text is itself the format string and has no arguments, so a per cent sign added to it must
// be written twice. The caller picks the stream, which lets the same text serve as help or as an
// error message.
void simopts_Usage(FILE* out) {
    fprintf(out,
            "usage: simrun --frames N [--data DIR] [--seed S] [--local-team T] [--crand-seed S]\n"
            "              [--render-every K] [--print-data-checksum]\n"
            "              [--map FILE | --load FILE] [--speed P] [--type T] [--kest ID] [--commands FILE]\n"
            "              [--save-at F --save FILE] [--list-objects] [--list-objects-at F]\n"
            "              [--record FILE | --replay FILE] [--net-loss P] [--net-seed S]\n"
            "              [--host N | --join ADDRESS[:PORT]] [--quit-at F] [--leave-at F]\n"
            "              [--state-hash] [--dump-state F] [--test-set-hit-points F:ID:HP]\n"
            "              [--test-place F:DEF:X:Y:TEAM] [--test-withhold-records] [--play-on]\n"
            "              [--test-lie KIND[:F]] [--test-forge F:OFFSET:ACK:CONTENT[:EVERY]] [--test-earlier-build]\n"
            "              [--computer T[:D][,T[:D]...] | --computer none] [--trace-computer]\n"
            "              [--building-defeat] [--fast-lockstep] [--trace-scripts] [--list-scripts]\n"
            "              [--end-results] [--print-commands]\n"
            "Runs N simulation frames (50 a game second) and prints \"frame <n> <checksum>\" for each.\n"
            "--kest ID puts Kest definition ID into the setup of a --type 1 or 2 mission on --map, as the Kest\n"
            "select screen does: the map's hero placeholder becomes that Kest (the game's \"mission start:\"\n"
            "line, traced with ORU_TRACE_STATES=1, gives the values to replay a mission started from the menus).\n"
            "--state-hash adds \"state <n> <hash>\" after each frame line: a 64-bit hash of the whole\n"
            "synchronised state (hit points, buffs, orders, spells, plat, the random stream ...).\n"
            "--dump-state F prints, after frame F's lines, the fields that hash covers, one object, team or\n"
            "other record a line (\"object <id> <field>=<value> ...\"), to compare two runs with diff.\n"
            "--test-set-hit-points F:ID:HP gives object ID HP hit points right after frame F, and\n"
            "--test-place F:DEF:X:Y:TEAM places an object of definition DEF on cell X, Y for TEAM right after\n"
            "frame F (test hooks).\n"
            "--host N hosts a networked game on --map for N players (\"listening <port>\" on standard error);\n"
            "--join joins one (port 4017 unless given; a join refused or unanswered for 30 s ends with exit\n"
            "code 4). A networked peer issues only its own team's lines of\n"
            "--commands, and --quit-at F stops it right after frame F as a crashed machine would; --leave-at F\n"
            "leaves the game right after frame F as the game does at a mission's end (End Connection).\n"
            "--net-loss P drops, duplicates and reorders each datagram this process sends with probability P\n"
            "(0 to 1), drawn from --net-seed S; a run without a network sends none.\n"
            "--test-withhold-records keeps this networked peer's game-state records from its datagrams\n"
            "(a test hook: the leader drops such a peer, which then ends with exit code 3).\n"
            "--test-lie KIND[:F] makes this networked peer lie on the wire from frame F (1 when left out), a\n"
            "test hook: flood sends 600 StandFirm and MoveTo commands of its team for the frames just\n"
            "ahead, 20 a frame; future-record gives its game-state records the frame 4294967295;\n"
            "wrong-record changes their DCBS term; forge-held adds the destruction of the new leader's\n"
            "first building, by its own side, to its held commands when its leader leaves.\n"
            "--test-forge F:OFFSET:ACK:CONTENT[:EVERY] hands this networked peer, after frame F (and every\n"
            "EVERY frames after), a forged game packet in its partner's name (a follower's leader, the leader's\n"
            "first follower) through its receive callback: packet id the newest taken from the partner plus\n"
            "OFFSET (may be negative, or random: -600 to 1000), acknowledgement its last id sent plus ACK (0:\n"
            "none), CONTENT empty, chat, command (a StandFirm of the partner's team) or malformed (a test hook).\n"
            "--test-earlier-build plays this networked peer as a build without full-state records: its join\n"
            "request has no features byte and a game packet with a subpacket type past 16 is refused whole.\n"
            "--play-on: a peer conceded as out of sync plays on alone to the last frame, as the game does,\n"
            "and still ends with exit code 3.\n"
            "--fast-lockstep runs a networked peer's main loop on a clock four times the wall clock: frames,\n"
            "resends and time-outs all come four times as fast, in the same order (for tests).\n"
            "--computer T[:D],... hands team T to the computer player at difficulty D (0, 1 or 2; 2 when left\n"
            "out); --computer none leaves a map's computer teams to the command file. A saved game (--load)\n"
            "gives its computer teams back to the computer player at their saved difficulty; --computer with\n"
            "--load hands further teams over, or sets a computer team's difficulty. --trace-computer prints\n"
            "\"order <run frame> <team> <kind> ...\" before the frame line for each command the computer queues.\n"
            "--print-commands writes \"command <frame> <team> <kind> ...\" on standard error for each command\n"
            "fed from --commands, in the command file's words (the game's ORU_TRACE_COMMANDS=1 line).\n"
            "--building-defeat (a --type 3 game on --map) eliminates a team that may be played once its last\n"
            "building falls, units or not (the staging room's first game option).\n"
            "--trace-scripts prints the mission scripts' events before the frame line of their frame:\n"
            "\"script\", \"action\", \"cinematic\", \"dialogue\", \"pad\" and \"flag\" lines.\n"
            "--list-scripts prints the map's scripts, cinematics and dialogues in words and stops (exit 0; 1\n"
            "when the map cannot be loaded).\n"
            "--end-results prints after the \"end\" line of a decided mission its team results, one\n"
            "\"result <team> allied=<0|1> <21 statistics>\" line per team that took part, and for a story\n"
            "mission the kept units in their order: \"kept <troop|hero> def=<d> level=<l> exp=<percent>\n"
            "value=<v> \"<name>\"\" (a single-player box is taken as closed).\n"
            "A command file holds one command a line:\n"
            "  <frame> <team> <kind> [ids=1,2,3] [target=N] [x=N] [y=N] [v1=N] [v2=N] [v3=N] [queued]\n");
}

bool simopts_ParseNumber(const char* text, long long lo, long long hi, long long* out) {
    // Null is allowed on purpose: simopts_Parse hands over the next argument without checking that
    // there is one. The empty text is refused because strtoll would turn it into 0 without an
    // error.
    if (!text || !*text) return false;
    // strtoll sets errno when a number does not fit but does not clear it on success, so an old
    // error would otherwise make a good number fail.
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(text, &end, 10);  // decimal only: "010" is ten, not eight
    // Three ways to fail: out of the range of long long, text left over after the digits ("12x"),
    // or outside lo to hi, both of which are themselves allowed. *out is written only after all of
    // them pass, so a default in the caller's variable survives a failure.
    if (errno || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

bool simopts_ParseComputer(const char* text, SimOptions* o) {
    if (!text || !*text) return false;
    std::string t = text;
    // "none" and a list replace each other: this drops teams from an earlier --computer, and a
    // list further down resets computerNone. When the option is given twice the last one counts.
    if (t == "none") {
        o->computerNone = true;
        o->computer.clear();
        return true;
    }
    std::vector<SimComputerTeam> teams;
    size_t at = 0;
    // The bound includes t.size() so that the empty item after a trailing comma is still looked
    // at: "1," comes round with at = 2, the item is empty and the whole text is refused.
    while (at <= t.size()) {
        size_t comma = t.find(',', at);
        std::string item = t.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        size_t colon = item.find(':');
        // The difficulty starts at 2, the value for an item without a colon. "2:1,3" thus gives
        // team 2 at difficulty 1 and team 3 at difficulty 2.
        long long team = 0, difficulty = 2;
        // Without a colon the position is npos, and substr then takes the whole item. Teams start
        // at 1 here, so team 0 cannot be given to the computer player.
        if (!simopts_ParseNumber(item.substr(0, colon).c_str(), 1, TEAM_COUNT - 1, &team)) return false;
        if (colon != std::string::npos && !simopts_ParseNumber(item.c_str() + colon + 1, 0, 2, &difficulty))
            return false;
        // A team named twice in one list is refused rather than letting one difficulty win without
        // a word.
        for (const SimComputerTeam& c : teams)
            if (c.team == team) return false;
        teams.push_back({(int)team, (int)difficulty});
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    // Stored only once every item has been read, so a bad list leaves the earlier choice in place.
    o->computer = teams;
    o->computerNone = false;
    return true;
}

// Works in two steps: the loop reads each argument into o, then the checks below it look at how
// the options combine, which makes their order on the command line irrelevant. The first problem
// found is printed on standard error and ends the parse with false; o may be partly filled by
// then.
bool simopts_Parse(int argc, char** argv, SimOptions* o) {
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // Null at the last argument. The value parsers refuse null, and the branches that store
        // text test it themselves, so a missing value makes the branch's condition false and the
        // chain goes on to the error messages.
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        long long v = 0;
        // Options without a value end in continue, which skips the i++ at the bottom of the loop;
        // without it the argument after them would be swallowed as their value.
        if (a == "--print-data-checksum") {
            o->printDataChecksum = true;
            continue;
        }
        if (a == "--state-hash") {
            o->stateHash = true;
            continue;
        }
        if (a == "--play-on") {
            o->playOn = true;
            continue;
        }
        if (a == "--fast-lockstep") {
            // The number is the factor on the wall clock. Any value other than 1 counts as "given"
            // in the networked check below.
            o->clockRate = 4;
            continue;
        }
        if (a == "--test-withhold-records") {
            o->withholdRecords = true;
            continue;
        }
        if (a == "--test-earlier-build") {
            o->earlierBuild = true;
            continue;
        }
        if (a == "--trace-scripts") {
            o->traceScripts = true;
            continue;
        }
        if (a == "--list-scripts") {
            o->listScripts = true;
            continue;
        }
        if (a == "--print-commands") {
            o->printCommands = true;
            continue;
        }
        if (a == "--trace-computer") {
            o->traceComputer = true;
            continue;
        }
        if (a == "--building-defeat") {
            o->buildingDefeat = true;
            continue;
        }
        if (a == "--end-results") {
            o->endResults = true;
            continue;
        }
        if (a == "--list-objects") {
            o->listObjects = true;
            continue;
        }
        // Takes a value but stands among the flags, so it steps over that value itself before
        // continue. With a bad value the condition is false and the option falls through to the
        // "bad value" message.
        if (a == "--list-objects-at" && simopts_ParseNumber(next, 0, INT_MAX, &v)) {
            o->listAt = (int)v;
            i++;
            continue;
        }
        if (a == "--help" || a == "-h") {
            // Returns at once: arguments after it are not read, the checks on combinations are
            // skipped and the network loss is not set. The caller has to look at o->help before
            // using the rest.
            o->help = true;
            return true;
        }
        // For the text options any next argument will do, even one that looks like an option:
        // "--data --frames" takes "--frames" as the directory.
        if (a == "--data" && next) {
            o->data = next;
        } else if (a == "--frames" && simopts_ParseNumber(next, 0, INT_MAX, &v)) {
            o->frames = (int)v;
            o->framesGiven = true;
        } else if (a == "--seed" && simopts_ParseNumber(next, 0, UINT32_MAX, &v)) {
            o->seed = (uint32_t)v;
        } else if (a == "--local-team" && simopts_ParseNumber(next, 0, TEAM_COUNT - 1, &v)) {
            o->localTeam = (int)v;
            o->localTeamGiven = true;
        } else if (a == "--map" && next) {
            o->map = next;
        } else if (a == "--load" && next) {
            o->load = next;
        } else if (a == "--record" && next) {
            o->record = next;
        } else if (a == "--replay" && next) {
            o->replay = next;
        } else if (a == "--commands" && next) {
            o->commands = next;
        } else if (a == "--save" && next) {
            o->save = next;
        } else if (a == "--save-at" && simopts_ParseNumber(next, 0, INT_MAX, &v)) {
            o->saveAt = (int)v;
        } else if (a == "--speed" && simopts_ParseNumber(next, 1, 1000, &v)) {
            o->speed = (int)v;
        } else if (a == "--type" && simopts_ParseNumber(next, 1, 3, &v)) {
            o->type = (int)v;
            o->typeGiven = true;
        } else if (a == "--kest" && simopts_ParseNumber(next, 1, INT32_MAX, &v)) {
            // The least value is 1, so 0 can stand for "no Kest given" in the check further down.
            o->kest = (int)v;
        } else if (a == "--crand-seed" && simopts_ParseNumber(next, 0, UINT32_MAX, &v)) {
            o->crandSeed = (unsigned)v;
        } else if (a == "--render-every" && simopts_ParseNumber(next, 0, INT_MAX, &v)) {
            o->renderEvery = (int)v;
        } else if (a == "--net-loss" && ParseFraction(next, &o->netLoss)) {
        } else if (a == "--net-seed" && simopts_ParseNumber(next, 0, LLONG_MAX, &v)) {
            // The range stops at LLONG_MAX, half of what the 64-bit field could hold, because
            // simopts_ParseNumber works in signed long long.
            o->netSeed = (uint64_t)v;
        } else if (a == "--host" && simopts_ParseNumber(next, 1, P2P_LOBBY_SLOTS, &v)) {
            o->host = (int)v;
        } else if (a == "--join" && next && *next) {
            // An empty address is refused in the condition, since an empty o->join means "not
            // joining" in the checks below.
            o->join = next;
        } else if (a == "--quit-at" && simopts_ParseNumber(next, 1, INT_MAX, &v)) {
            o->quitAt = (int)v;
        } else if (a == "--leave-at" && simopts_ParseNumber(next, 1, INT_MAX, &v)) {
            o->leaveAt = (int)v;
        } else if (a == "--test-lie" && ParseLie(next, o)) {
        } else if (a == "--test-forge" && ParseForge(next, o)) {
        } else if (a == "--dump-state" && simopts_ParseNumber(next, 0, INT_MAX, &v)) {
            o->dumpStateAt = (int)v;
        } else if (a == "--test-set-hit-points" && ParseHitPoints(next, o)) {
        } else if (a == "--test-place" && ParsePlace(next, o)) {
        } else if (a == "--computer") {
            // The parser is called inside the branch, so a failure is reported here and does not
            // reach the general messages below.
            if (!simopts_ParseComputer(next, o)) {
                fprintf(stderr, "simrun: bad or incomplete option --computer\n");
                return false;
            }
        } else if (TakesValue(a)) {
            // Reached when a known option failed its own condition above. A next argument means
            // that its value was refused, and none means that the command line ended too soon.
            if (next)
                fprintf(stderr, "simrun: bad value %s for %s\n", next, a.c_str());
            else
                fprintf(stderr, "simrun: %s needs a value\n", a.c_str());
            return false;
        } else {
            fprintf(stderr, "simrun: unknown %s %s\n", a[0] == '-' ? "option" : "argument", a.c_str());
            return false;
        }
        // Steps over the value. Only branches that used one get here, including those with empty
        // bodies, whose parsers store the result while the condition is evaluated.
        i++;
    }
    if (!o->map.empty() && !o->load.empty()) {
        fprintf(stderr, "simrun: --map and --load exclude each other\n");
        return false;
    }
    if (!o->replay.empty() && (!o->map.empty() || !o->load.empty() || !o->commands.empty() || !o->record.empty() ||
                               !o->computer.empty() || o->computerNone || o->buildingDefeat)) {
        fprintf(stderr, "simrun: --replay brings its own map, commands and computer players\n");
        return false;
    }
    // A joining peer passes without --map, because it plays the map of the host.
    if (!o->record.empty() && o->map.empty() && o->load.empty() && o->join.empty()) {
        fprintf(stderr, "simrun: --record needs a mission (--map or --load)\n");
        return false;
    }
    // Both tests mean "the option was given": --host accepts no number below 1 and --join no empty
    // text. The checks from here on share this value.
    bool networked = o->host > 0 || !o->join.empty();
    if (o->host > 0 && !o->join.empty()) {
        fprintf(stderr, "simrun: --host and --join exclude each other\n");
        return false;
    }
    // A saveAt of 0 or more counts as set, since --save-at accepts frame 0. A lone --save gets
    // past this and is caught by the check that the two go together.
    if (networked && (!o->load.empty() || !o->replay.empty() || o->saveAt >= 0)) {
        fprintf(stderr, "simrun: a networked game starts from a map: no --load, --replay or --save\n");
        return false;
    }
    if (o->host > 0 && o->map.empty()) {
        fprintf(stderr, "simrun: --host needs --map\n");
        return false;
    }
    if (!o->join.empty() && !o->map.empty()) {
        fprintf(stderr, "simrun: a joining peer plays the host's map: no --map\n");
        return false;
    }
    if ((o->withholdRecords || o->earlierBuild || o->playOn || o->clockRate != 1) && !networked) {
        fprintf(stderr,
                "simrun: --test-withhold-records, --test-earlier-build, --play-on and --fast-lockstep are for a "
                "networked peer (--host or --join)\n");
        return false;
    }
    if (o->quitAt >= 0 && !networked) {
        fprintf(stderr, "simrun: --quit-at stops a networked peer (--host or --join)\n");
        return false;
    }
    if ((o->leaveAt >= 0 || !o->lie.empty() || o->forge.frame > 0) && !networked) {
        fprintf(stderr,
                "simrun: --leave-at, --test-lie and --test-forge are for a networked peer (--host or --join)\n");
        return false;
    }
    // The option stands for the staging room's setting, which a networked game
    // would have to carry to every peer; only a local multiplayer game sets it.
    if (o->buildingDefeat && (networked || o->map.empty() || o->type != 3)) {
        fprintf(stderr, "simrun: --building-defeat is for a --type 3 game on --map without --host or --join\n");
        return false;
    }
    // A replay plays its map from the first frame; a loaded game began at
    // the saved one.
    if (!o->load.empty() && !o->record.empty()) {
        fprintf(stderr, "simrun: --record records a game started from its map, not a loaded game (--load)\n");
        return false;
    }
    // A multiplayer game takes each team's Kest from its slot, and a saved game or a replay has its own.
    if (o->kest && (o->map.empty() || o->type == 3 || networked || !o->replay.empty())) {
        fprintf(stderr, "simrun: --kest is for a --type 1 or 2 mission on --map, without --host, --join or --replay\n");
        return false;
    }
    // The start message carries the speed in a byte.
    if (o->host > 0 && o->speed > 255) {
        fprintf(stderr, "simrun: a networked game's speed is at most 255\n");
        return false;
    }
    // Compares two truth values, so it fails when exactly one of the two options was given.
    if ((o->saveAt >= 0) != !o->save.empty()) {
        fprintf(stderr, "simrun: --save-at and --save go together\n");
        return false;
    }
    // This also stops --save together with --replay, as a replay has been refused above if it came
    // with --map or --load.
    if (o->saveAt >= 0 && o->map.empty() && o->load.empty()) {
        fprintf(stderr, "simrun: --save needs a mission (--map or --load)\n");
        return false;
    }
    // Only this process's own datagrams are touched; a run without a network sends none.
    net_SetTestLoss(o->netLoss, o->netSeed);
    return true;
}
