// The manifest tree: distributions, directories and files read from the
// document, the examination of the installed files, the decision whether a
// file is out of date, and the update of each file that is.
//
// Every local path comes from a downloaded document, so none is trusted:
// after the folder and file expansions a path must stay under the
// installation folder, without drive, root, "..", unknown token, or a link
// that leads out. A refused file is reported with its code and never
// written, deleted or read. Files are written to a fresh temporary name
// beside their place, checked against the manifest's size and CRC-32, and
// only then renamed over the old file.
#include <fcntl.h>
#include <libxml/parser.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>

#include "patcher/patchdelta.h"
#include "patcher/patchengine.h"

namespace fs = std::filesystem;

namespace {

// Counts the terminator, so a document or change note may hold 999,999 bytes, also after
// inflating.
constexpr size_t externalLimit = 1000000;
constexpr size_t changeNoteLimit = 65536;
// The product is read at depth 0 and each external document adds one, so documents open at depths
// 0 to 7 and the next is refused.
constexpr int externalDepthLimit = 8;
constexpr int64_t deltaLimit = 256ll << 20;  // the most a delta may hold

// ---- attributes

const char* Attr(xmlNodePtr e, const char* name) {
    // Two passes: a value with text is preferred, then a present but empty attribute gives "", and
    // an absent one null. Callers rely on that difference to tell "set to nothing" from "not set".
    // The pointer belongs to the document and dies with it.
    for (xmlAttrPtr a = e->properties; a; a = a->next) {
        if (strcasecmp((const char*)a->name, name) == 0 && a->children && a->children->content)
            return (const char*)a->children->content;
    }
    for (xmlAttrPtr a = e->properties; a; a = a->next)
        if (strcasecmp((const char*)a->name, name) == 0) return "";
    return nullptr;
}

// Absent and empty both come back as "", so code that must tell them apart asks Attr first. The
// copy outlives the document.
std::string Text(xmlNodePtr e, const char* name) {
    const char* v = Attr(e, name);
    return v ? v : "";
}

// The fallback stands in for an absent or empty attribute.
int64_t Integer(xmlNodePtr e, const char* name, int64_t fallback) {
    const char* v = Attr(e, name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    long long n = strtoll(v, &end, 10);
    return n;
}

// 1 true, 0 false, -1 absent or unknown.
int Tri(xmlNodePtr e, const char* name) {
    // An unknown word counts as absent rather than false, so the caller's default or the inherited
    // value applies to it.
    const char* v = Attr(e, name);
    if (!v) return -1;
    static const char* yes[] = {"y", "yes", "t", "true", "on", "1"};
    static const char* no[] = {"n", "no", "f", "false", "off", "0"};
    for (const char* w : yes)
        if (strcasecmp(v, w) == 0) return 1;
    for (const char* w : no)
        if (strcasecmp(v, w) == 0) return 0;
    return -1;
}

bool Bool(xmlNodePtr e, const char* name, bool fallback) {
    int t = Tri(e, name);
    return t < 0 ? fallback : t == 1;
}

// Accepts null, and passes over the text and comment nodes that lie between elements.
bool Named(xmlNodePtr e, const char* name) {
    return e && e->type == XML_ELEMENT_NODE && strcasecmp((const char*)e->name, name) == 0;
}

std::string Lower(std::string text) {
    for (char& c : text) c = (char)tolower((unsigned char)c);
    return text;
}

// White space between tags is a text node and does not count, so a Distribution holding just a
// line break still qualifies as a pointer to an external document.
bool HasElementChild(xmlNodePtr e) {
    for (xmlNodePtr c = e->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) return true;
    return false;
}

// "data\maps\" becomes "data/maps" and "/" becomes empty. A leading slash before other text is
// kept, for the path check to judge.
std::string Slashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

// The whole text must be one token: two colons, at least one character, two colons, and no pair of
// colons between. "::HomeDirectory::" has 17 characters and its closing pair at 15, so it matches;
// "::a::b" does not.
bool IsToken(const std::string& v) { return v.size() > 4 && v.rfind("::", 0) == 0 && v.find("::", 2) == v.size() - 2; }

// An empty side adds no slash, so a path under the base folder stays relative.
std::string Join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + "/" + b;
}

// ---- building

struct Builder {
    PatcherEngine* engine;
    std::vector<std::string> chain;  // external documents being read, to catch a cycle

    // Needs n->parent set, because the flags are inherited here: a child of a node marked Delete
    // is deleted too and cannot switch it off. Server and port are not copied down;
    // patchmanifest_ServerOf climbs for them.
    void Common(PatchNode* n, xmlNodePtr e) {
        PatchNode* p = n->parent;
        // A name already on the node is kept.
        if (n->name.empty()) n->name = Text(e, "Name");
        if (Attr(e, "Server")) n->server = Text(e, "Server");
        // A port outside 1 to 65535 is ignored, which leaves the node to use one from above.
        if (Integer(e, "Port", 0) > 0 && Integer(e, "Port", 0) < 65536) n->port = (int)Integer(e, "Port", 0);
        n->deleted = Bool(e, "Delete", false) || (p && p->deleted);
        n->ignoreTimeStamp = Bool(e, "IgnoreTimeStamp", false) || (p && p->ignoreTimeStamp);
        n->installOnly = Bool(e, "InstallOnly", false) || (p && p->installOnly);
        n->upgradeOnly = Bool(e, "UpgradeOnly", false) || (p && p->upgradeOnly);
        int crc = Tri(e, "UseCRC");
        // 2 means not set here: UsesCrc then goes on to the parent.
        n->useCrc = crc < 0 ? 2 : crc;
        static const char* const envs[4] = {"FileEnvA", "FileEnvB", "FileEnvC", "FileEnvD"};
        // Bit i stands for the same environment as patchwalk_EnvironmentA shifted by i, which
        // TakesPart compares it with.
        for (int i = 0; i < 4; i++)
            if (Bool(e, envs[i], false)) n->fileEnv |= (uint8_t)(1 << i);
        n->xtraFile = Bool(e, "XtraFile", false);
    }

    // Limits are read as 64-bit numbers; one that does not fit 32 bits is unreadable (-1).
    static int64_t Limit(xmlNodePtr e, const char* name) {
        // 3,000,000,000 does not fit and gives -1. CheckLimitsBelow applies limits above zero, so
        // -1 sets none.
        int64_t limit = Integer(e, name, 0);
        return limit > INT32_MAX || limit < INT32_MIN ? -1 : limit;
    }

    // Expands a path attribute; sets the node's refusal for an unknown token.
    // mode 0: folder expansion; 1: file expansion.
    std::string Expand(PatchNode* n, const char* attribute, const std::string& name, const std::string& parent,
                       int mode, xmlNodePtr e) {
        // A plain folder replaces the parent's path instead of adding to it. With parent "data",
        // "res\x" gives the folder "res/x", and for a file a.txt "res/x/a.txt". The
        // current-directory token gives "data/a.txt", the home-directory one "a.txt". Without the
        // attribute the name goes under the parent.
        const char* raw = Attr(e, attribute);
        if (!raw || !*raw) return Join(parent, name);
        std::string v = Slashes(raw);
        std::string folder;
        if (IsToken(v)) {
            if (strcasecmp(v.c_str(), "::CurrentDirectory::") == 0)
                folder = parent;
            else if (strcasecmp(v.c_str(), "::HomeDirectory::") == 0)
                folder = "";
            else {
                // The node stays in the tree with an ordinary path, but the refusal keeps it from
                // being used: Place, DownloadAll and DeleteBelow test the code.
                n->refusedCode = patcher_ErrUnsafePath;
                n->refusedReason = patchutil_PathFaultText(PatchPathFault::Token);
                return Join(parent, name);
            }
        } else {
            folder = v;
        }
        return mode == 0 ? folder : Join(folder, name);
    }

    void Distribution(PatchNode* n, xmlNodePtr e, int depth) {
        Common(n, e);
        n->kind = PatchNodeKind::Distribution;
        n->title = Text(e, "Title");
        int optional = Tri(e, "Optional");
        PatchNode* parentDist = n->parent;
        while (parentDist && parentDist->kind != PatchNodeKind::Distribution) parentDist = parentDist->parent;
        // Without a word of its own a distribution follows the nearest one above. An optional one
        // starts unselected, and Active then leaves its files out unless it is selected or forced.
        n->optional = optional < 0 ? (parentDist && parentDist->optional) : optional == 1;
        n->selected = !n->optional;
        n->restricted = Bool(e, "Restricted", false);
        n->restrictedFile = Text(e, "RestrictedFile");
        if (n->authClosePath.empty()) n->authClosePath = Text(e, "AuthClosePath");
        n->limit = Limit(e, "LimitDefault");
        static const char* const limits[4] = {"LimitTypeA", "LimitTypeB", "LimitTypeC", "LimitTypeD"};
        for (int i = 0; i < 4; i++) n->typeLimits[i] = Limit(e, limits[i]);
        // The first two environments have older names, read when the new ones are absent.
        static const char* const types[4][2] = {{"DistributionTypeA", "TestDistribution"},
                                                {"DistributionTypeB", "BetaDistribution"},
                                                {"DistributionTypeC", nullptr},
                                                {"DistributionTypeD", nullptr}};
        for (int i = 0; i < 4; i++) {
            // The older name is consulted only where one exists and the new attribute is absent; a
            // new attribute that is present but empty still wins.
            const char* name = Attr(e, types[i][0]) || !types[i][1] ? types[i][0] : types[i][1];
            n->environmentNames[i] = Text(e, name);
        }
        if (Attr(e, "RemotePath")) n->remotePath = Text(e, "RemotePath");
        // An element with a remote path and no element inside is a pointer to another document.
        // One that has elements is read in place, whatever its remote path says.
        if (!HasElementChild(e) && !n->remotePath.empty()) {
            External(n, depth);
            return;
        }
        Children(n, e, depth);
    }

    void Children(PatchNode* n, xmlNodePtr e, int depth) {
        // The parent is set before a child is read, as flags, paths and refusals come from it.
        // Children keep document order, on which the first-match searches depend. A Distribution
        // inside a Directory is passed over, like an unknown element.
        for (xmlNodePtr c = e->children; c; c = c->next) {
            // A cancelled read leaves the tree as far as it got.
            if (engine->owner->IsCancelled()) return;
            if (Named(c, "Changes") && n->kind == PatchNodeKind::Distribution) {
                Change(n, c);
                continue;
            }
            if (Named(c, "Distribution") && n->kind == PatchNodeKind::Distribution) {
                auto child = std::make_unique<PatchNode>();
                child->parent = n;
                Distribution(child.get(), c, depth);
                n->children.push_back(std::move(child));
            } else if (Named(c, "Directory")) {
                auto child = std::make_unique<PatchNode>();
                child->parent = n;
                Directory(child.get(), c, depth);
                n->children.push_back(std::move(child));
            } else if (Named(c, "File")) {
                auto child = std::make_unique<PatchNode>();
                child->parent = n;
                File(child.get(), c);
                n->children.push_back(std::move(child));
            }
        }
    }

    // Paths of the parent for children: distributions start them afresh.
    static std::string ParentLocal(PatchNode* n) {
        // Directly under a distribution the path is empty, which means the base folder of that
        // distribution.
        return n->parent && n->parent->kind == PatchNodeKind::Directory ? n->parent->localPath : "";
    }
    static std::string ParentRemote(PatchNode* n) {
        return n->parent && n->parent->kind == PatchNodeKind::Directory ? n->parent->remotePath : "";
    }

    void Directory(PatchNode* n, xmlNodePtr e, int depth) {
        n->kind = PatchNodeKind::Directory;
        Common(n, e);
        n->localName = Attr(e, "LocalName") ? Text(e, "LocalName") : n->name;
        // "." names the parent's folder itself, so it adds nothing to the path.
        std::string name = n->localName == "." ? "" : Slashes(n->localName);
        n->localPath = Expand(n, "LocalPath", name, ParentLocal(n), 0, e);
        n->remotePath =
            Expand(n, "RemotePath", Slashes(n->localName == "." ? "" : n->localName), ParentRemote(n), 0, e);
        // Has to come before Children, so that the refusal travels down level by level to the
        // files below.
        if (n->parent && n->parent->refusedCode) {
            n->refusedCode = n->parent->refusedCode;
            n->refusedReason = n->parent->refusedReason;
        }
        Children(n, e, depth);
    }

    void File(PatchNode* n, xmlNodePtr e) {
        n->kind = PatchNodeKind::File;
        Common(n, e);
        // The file's own Delete mark, without what it inherits. Scan and RefreshFile pass over
        // such files, and the delete steps act on them.
        n->deletedAtLoad = Bool(e, "Delete", false);
        n->localName = Attr(e, "LocalName") ? Text(e, "LocalName") : n->name;
        n->totalSize = Integer(e, "TotalSize", 0);
        n->downloadSize = Integer(e, "DownloadSize", 0);
        n->timeStamp = patchutil_ParseTimeStamp(Attr(e, "TimeStamp"));
        n->restart = Bool(e, "Restart", false);
        n->tempName = Text(e, "TempFilename");
        // The cast lets a checksum be written signed or unsigned: -1 and 4294967295 both become
        // 0xFFFFFFFF.
        n->crc = (uint32_t)Integer(e, "CRC", 0);
        n->compressed = Bool(e, "Compressed", true);
        // An uncompressed body is the file itself, so its size serves for progress and for the
        // limits.
        if (!n->compressed && n->downloadSize == 0) n->downloadSize = n->totalSize;
        // With no checksum to compare there is nothing to ask for. The value becomes 0 and not 2,
        // so no parent can switch the comparison back on.
        if (n->useCrc == 1 && n->crc == 0) n->useCrc = 0;
        // A negative size would break the sums and caps, so the file is refused instead.
        if (n->totalSize < 0 || n->downloadSize < 0) {
            n->refusedCode = patcher_ErrBadFile;
            n->refusedReason = "negative size";
        }
        n->localPath = Expand(n, "LocalPath", Slashes(n->localName), ParentLocal(n), 1, e);
        n->remotePath = Expand(n, "RemotePath", n->name, ParentRemote(n), 1, e);
        // The file's own refusal is the more exact one and is kept.
        if (n->parent && n->parent->refusedCode && !n->refusedCode) {
            n->refusedCode = n->parent->refusedCode;
            n->refusedReason = n->parent->refusedReason;
        }
        for (xmlNodePtr c = e->children; c; c = c->next) {
            if (!Named(c, "DeltaFile") || !Attr(c, "FilePath")) continue;
            PatchDelta d;
            const char* raw = Attr(e, "RemotePath");
            std::string path = Slashes(Text(c, "FilePath"));
            // A delta lies in the folder of the file's own RemotePath when that is a plain path:
            // "patches" and "a.dlt" give "patches/a.dlt". With a token or no path, the parent's
            // remote folder is used.
            d.remotePath = raw && *raw && !IsToken(raw) ? Join(Slashes(raw), path) : Join(ParentRemote(n), path);
            d.server = Text(c, "Server");
            d.port = (int)Integer(c, "Port", 0);
            d.downloadSize = Integer(c, "DownloadSize", 0);
            d.totalSize = Integer(c, "TotalSize", 0);
            d.crc = (uint32_t)Integer(c, "CRC", 0);
            n->deltas.push_back(d);
        }
        for (xmlNodePtr c = e->children; c; c = c->next) {
            if (!Named(c, "ReferenceDistribution")) continue;
            PatchReference r;
            r.name = Text(c, "Name");
            if (r.name.empty()) continue;
            std::string type = Text(c, "Type");
            // Setting bit 0x20 lowers a letter, so "C" and "c" both give 2. Other text leaves the
            // default type.
            if (type.size() == 1 && (type[0] | 0x20) >= 'a' && (type[0] | 0x20) <= 'd') r.type = (type[0] | 0x20) - 'a';
            n->references.push_back(std::move(r));
        }
    }

    // Fetches one change note and files it by version. A note is an extra: when it cannot be had
    // it is dropped without an error and the manifest is still read.
    void Change(PatchNode* n, xmlNodePtr e) {
        std::string server = Attr(e, "Server") ? Text(e, "Server") : "";
        int port = (int)Integer(e, "Port", 0);
        std::string path = Text(e, "RemotePath");
        int version = (int)Integer(e, "Version", 0);
        int64_t size = Integer(e, "DownloadSize", 0);
        // Server and port are filled in separately, so an element may name one of them and take
        // the other from the distribution.
        if (server.empty() || port <= 0) {
            std::string s;
            int p = 0;
            patchmanifest_ServerOf(engine, n, &s, &p);
            if (server.empty()) server = s;
            if (port <= 0) port = p;
        }
        if (server.empty() || path.empty()) return;
        std::string body;
        // Change notes are read to 65,536 bytes; a longer answer is cut there.
        int r =
            engine->DownloadToMemory(externalLimit, server, port, path, Bool(e, "Compressed", false), &body, nullptr);
        if (r != 0) return;
        // The declared size can only shorten the text.
        if (size > 0 && (size_t)size < body.size()) body.resize((size_t)size);
        // The text ends at the first 0xFF byte, if there is one.
        size_t end = body.find('\xff');
        if (end != std::string::npos) body.resize(end);
        if (body.size() > changeNoteLimit) body.resize(changeNoteLimit);
        if (body.empty()) return;
        // The second list takes notes marked for maintenance, and those only when they stand
        // directly under the root.
        int list = n->parent == nullptr && Bool(e, "MaintenanceType", false) ? 1 : 0;
        auto& notes = engine->changeLists[list];
        // Keeps the list in ascending order of version, equal versions in document order: into 3,
        // 5 a new 4 goes between them, and a second 5 goes last.
        auto at = notes.begin();
        while (at != notes.end() && at->first <= version) ++at;
        notes.insert(at, {version, body});
    }

    // Reads the document named by the node's remote path and merges what it holds into the same
    // node, as if it stood in place. Failures are reported and leave the node as it was, so the
    // rest of the manifest is still read.
    void External(PatchNode* n, int depth) {
        std::string server;
        int port = 0;
        patchmanifest_ServerOf(engine, n, &server, &port);
        std::string key = server + ":" + std::to_string(port) + "/" + n->remotePath;
        bool cycle = false;
        // The chain holds just the documents open at this moment. One document may be used by two
        // distributions side by side; it is refused only inside itself.
        for (const std::string& k : chain) cycle |= k == key;
        if (cycle || depth >= externalDepthLimit) {
            engine->Error(patcher_ErrExternalXml, "Error accessing external xml file: %s:%d/%s.\n", server.c_str(),
                          port, n->remotePath.c_str());
            return;
        }
        std::string body;
        int r = engine->DownloadToMemory(externalLimit, server, port, n->remotePath, true, &body, nullptr);
        xmlDocPtr doc = nullptr;
        // XML_PARSE_NONET keeps libxml2 from fetching anything over the network for the document.
        // Its own messages are silenced, as the engine reports the failure below.
        if (r == 0 && !body.empty())
            doc = xmlReadMemory(body.data(), (int)body.size(), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (!doc) {
            // A body that arrived but did not parse gets a different code from one that never
            // arrived or was empty.
            if (r == 0 && !body.empty())
                engine->Error(patcher_ErrParseXml, "Error parsing xml file: %s.\n", n->remotePath.c_str());
            else
                engine->Error(patcher_ErrExternalXml, "Error accessing external xml file: %s:%d/%s.\n", server.c_str(),
                              port, n->remotePath.c_str());
            return;
        }
        xmlNodePtr root = xmlDocGetRootElement(doc);
        if (!root || strcasecmp((const char*)root->name, "MosselPatcher") != 0) {
            engine->Error(patcher_ErrWrongDocument, "Document %s of the wrong type, MosselPatcher expected.\n",
                          n->remotePath.c_str());
            xmlFreeDoc(doc);
            return;
        }
        // Pushed only once the document is accepted. There is no return between here and the pop,
        // and one added later would have to pop and free as well.
        chain.push_back(key);
        // Each top element sets the same node: a name is filled in if missing, a server or port
        // replaces the old one, and Delete stays set once seen.
        for (xmlNodePtr top = root->children; top; top = top->next) {
            if (top->type != XML_ELEMENT_NODE) continue;
            if (n->name.empty()) n->name = Text(top, "Name");
            if (Attr(top, "Server")) n->server = Text(top, "Server");
            if (Attr(top, "Port") && Integer(top, "Port", 0) > 0 && Integer(top, "Port", 0) < 65536)
                n->port = (int)Integer(top, "Port", 0);
            std::string remote = Text(top, "RemotePath");
            bool nested = !HasElementChild(top) && !remote.empty();
            if (Bool(top, "Delete", false)) n->deleted = true;
            // External takes its path from the node, so the inner document's path is put there for
            // the call and the outer one put back after it.
            if (nested) {
                std::string saved = n->remotePath;
                n->remotePath = remote;
                External(n, depth + 1);
                n->remotePath = saved;
            } else {
                Children(n, top, depth + 1);
            }
        }
        chain.pop_back();
        // Names and paths were copied into strings, so no node points into the freed document.
        xmlFreeDoc(doc);
    }
};

}  // namespace

void patchmanifest_ServerOf(PatcherEngine* engine, PatchNode* n, std::string* server, int* port) {
    server->clear();
    *port = 0;
    // Server and port are looked up separately, each from the nearest node that has one. A
    // directory with server "a" under a root with port 8080 gives "a" and 8080. What is still
    // missing comes from the engine's settings, read under their lock.
    for (PatchNode* p = n; p; p = p->parent) {
        if (server->empty() && !p->server.empty()) *server = p->server;
        if (*port <= 0 && p->port > 0) *port = p->port;
    }
    std::lock_guard<std::mutex> lock(engine->settingsMutex);
    if (server->empty()) *server = engine->host;
    if (*port <= 0) *port = engine->port;
}

namespace patchmanifest {

// Replaces the engine's tree, so node pointers taken from an earlier one are no longer valid.
// Reading comes first; names are resolved afterwards, as a reference may point to a distribution
// that stands later in the manifest.
bool Build(PatcherEngine* engine, xmlNodePtr product) {
    Builder b{engine, {}};
    engine->tree = std::make_unique<PatchNode>();
    PatchNode* root = engine->tree.get();
    root->kind = PatchNodeKind::Distribution;
    b.Distribution(root, product, 0);
    // References and environments name distributions anywhere in the tree,
    // so they are resolved once all of it is read, through one index: a
    // large manifest must not cost a search of the tree per name.
    std::map<std::string, PatchNode*> byName;
    std::vector<PatchNode*> distributions;
    bool resolving = false;
    // One function for two passes. The first collects distributions by lower-case name and leaves
    // files alone; with resolving set, the second looks up each file's references. A name not
    // found leaves a null pointer.
    std::function<void(PatchNode*)> index = [&](PatchNode* n) {
        if (n->kind == PatchNodeKind::File) {
            if (!resolving) return;
            for (PatchReference& r : n->references) {
                r.distribution = nullptr;
                auto at = byName.find(Lower(r.name));
                if (at != byName.end()) r.distribution = at->second;
            }
            return;
        }
        if (n->kind == PatchNodeKind::Distribution && !resolving) {
            byName.emplace(Lower(n->name), n);  // the first of a name, as a search in tree order finds
            distributions.push_back(n);
        }
        for (auto& c : n->children) index(c.get());
    };
    index(root);  // distributions first, so that references can find them
    resolving = true;
    index(root);
    for (PatchNode* d : distributions) {
        for (int i = 0; i < 4; i++) {
            // An empty name is not looked up: it would otherwise match a distribution without a
            // name.
            auto at = d->environmentNames[i].empty() ? byName.end() : byName.find(Lower(d->environmentNames[i]));
            d->environments[i] = at == byName.end() ? nullptr : at->second;
        }
    }
    return true;
}

// Searches a node before its children and ignores case, so of several equal names the first in
// document order is found. An empty name finds nothing.
PatchNode* FindDistribution(PatchNode* n, const std::string& name) {
    if (!n || n->kind == PatchNodeKind::File || name.empty()) return nullptr;
    if (n->kind == PatchNodeKind::Distribution && strcasecmp(n->name.c_str(), name.c_str()) == 0) return n;
    for (auto& c : n->children)
        if (PatchNode* found = FindDistribution(c.get(), name)) return found;
    return nullptr;
}

PatchNode* GetEnvironment(PatchNode* n, int index, PatchNode* tree) {
    if (index < 0 || index > 3) return nullptr;
    while (n && n->kind != PatchNodeKind::Distribution) n = n->parent;
    if (!n) return nullptr;
    PatchNode* env = n->environments[index];
    if (env) env->environmentUse |= (uint8_t)(1 << index);
    return env;
}

}  // namespace patchmanifest

// ---- examination

namespace {

bool UsesCrc(PatcherEngine* engine, PatchNode* n) {
    // A complete check in CRC mode compares every file that has a CRC-32,
    // a check without it none.
    if (engine->checkMode >= 0) return engine->checkMode == 1;
    // The order of the tests is the rule: a running check decides first, then the switch that
    // turns CRC off, then a restart file's need for it, then the nearest node with a setting.
    // Without one, no CRC is used.
    if (engine->crcDisabled.load()) return false;
    if (n->kind == PatchNodeKind::File && n->restart) return true;
    for (PatchNode* p = n; p; p = p->parent)
        if (p->useCrc != 2) return p->useCrc == 1;
    return false;
}

// Sets access and modification time alike; a stamp of 0 means the manifest gave none. The result
// is not looked at, as a wrong time costs no more than a later comparison.
void SetTimes(const std::string& path, int64_t stamp) {
    if (stamp == 0) return;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = (time_t)(stamp - 28800);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Returns a copy, so the lock is not held while the path is in use.
std::string Root(PatcherEngine* engine) {
    std::lock_guard<std::mutex> lock(engine->settingsMutex);
    return engine->rootPath;
}

// The folder a node's paths are under: the nearest distribution's own
// folder when the client gave it one, else the installation folder.
std::string BaseFolder(PatcherEngine* engine, const PatchNode* n) {
    for (const PatchNode* p = n; p; p = p->parent)
        if (p->kind == PatchNodeKind::Distribution && !p->folder.empty()) return p->folder;
    return Root(engine);
}

// The file's place, confined to the installation; empty when refused (the
// refusal is recorded on the node and reported once).
std::string Place(PatcherEngine* engine, PatchNode* f) {
    // A refusal made while reading the manifest comes before any path test. Callers take an empty
    // result as "do not touch".
    if (f->refusedCode) {
        engine->Refuse(f, f->refusedCode, f->refusedReason);
        return "";
    }
    std::string full;
    PatchPathFault fault = patchutil_ConfinePath(BaseFolder(engine, f), f->localPath, &full);
    if (fault != PatchPathFault::None) {
        engine->Refuse(f, patcher_ErrUnsafePath, patchutil_PathFaultText(fault));
        return "";
    }
    return full;
}

// True when the file differs from the manifest's CRC-32 (never with crc 0).
bool CompareCrc(PatcherEngine* engine, PatchNode* f, const std::string& full) {
    if (f->crc == 0) return false;
    f->localExists = true;
    uint32_t crc = 0;
    engine->owner->OnProgress(0, patcher_ProgressCrc);
    // A file that cannot be read counts as different, so it is fetched again.
    if (!patchutil_FileCrc(full, &crc)) return true;
    if (f->localSize > 2 * 1024 * 1024) engine->owner->OnProgress(100, patcher_ProgressCrc);
    f->localCrc = crc;
    // ChooseDelta needs this checksum to find the delta made for the installed version.
    f->localCrcKnown = true;
    if (crc == f->crc) {
        // The content is current, so the file gets the manifest's time, which is what the time
        // test in Decide compares with.
        SetTimes(full, f->timeStamp);
        return false;
    }
    engine->Log("--- File Discrepancy C for %s: local %d: server %d\n", f->localPath.c_str(), (int)crc, (int)f->crc);
    return true;
}

// Runs from the cheapest test to the dearest: existence, size, then CRC or time. True means the
// file has to be fetched. What it learns about the local file is kept on the node for ChooseDelta.
bool Decide(PatcherEngine* engine, PatchNode* f, const std::string& full) {
    struct stat st;
    if (stat(full.c_str(), &st) != 0) {
        f->localExists = false;
        // An upgrade-only file is replaced where it exists but not installed anew.
        if (f->upgradeOnly) return false;
        engine->Log("--- File Discrepancy M for %s: File not on local machine\n", f->localPath.c_str());
        return true;
    }
    f->localExists = true;
    f->localSize = st.st_size;
    // An install-only file is left as it is once present, whatever its size or content.
    if (f->installOnly) return false;
    // A size of 0 means unknown and is not compared.
    if (f->totalSize != 0 && f->totalSize != st.st_size) {
        engine->Log("--- File Discrepancy S for %s: local %lld, server %lld\n", f->localPath.c_str(),
                    (long long)st.st_size, (long long)f->totalSize);
        // The size alone has settled the matter. The checksum is read just for the deltas, since
        // it tells which of them fits the installed version.
        if (!f->deltas.empty()) {
            uint32_t crc;
            if (patchutil_FileCrc(full, &crc)) {
                f->localCrc = crc;
                f->localCrcKnown = true;
            }
        }
        return true;
    }
    if (UsesCrc(engine, f)) return CompareCrc(engine, f, full);
    if (f->ignoreTimeStamp || f->timeStamp == 0) return false;
    int64_t local = patchutil_LocalStandardSeconds(st.st_mtime);
    // Only an older file is suspect, and only by more than a minute: 45 seconds behind passes, 100
    // seconds behind goes on to the checksum. A newer local file is left alone.
    if (local + 28800 < f->timeStamp && f->timeStamp - (local + 28800) > 60) {
        long behind = (long)(f->timeStamp - (local + 28800));
        engine->Log("--- File Discrepancy T for %s: Out of date by %ld seconds\n", f->localPath.c_str(), behind);
        // The time raises a suspicion and the checksum decides. As CompareCrc answers false for a
        // crc of 0, age alone does not make a file out of date.
        if (!CompareCrc(engine, f, full)) {
            engine->Log("--- File Discrepancy Overridden.  File is current version.\n");
            return false;
        }
        engine->Log("--- File Discrepancy Confirmed.  File is incorrect version.\n");
        return true;
    }
    return false;
}

// A delta fits exactly one old version, the one whose checksum it carries. Without a known local
// checksum or a match, -1 stands and the whole file is fetched. The first match wins.
void ChooseDelta(PatchNode* f) {
    f->chosenDelta = -1;
    if (!f->localExists || !f->localCrcKnown) return;
    for (size_t i = 0; i < f->deltas.size(); i++) {
        if (f->deltas[i].crc == f->localCrc) {
            f->chosenDelta = (int)i;
            return;
        }
    }
}

bool InDeletedDirectory(PatchNode* f) {
    // Starts at the parent and looks at directories alone; a deleted distribution does not count
    // here.
    for (PatchNode* p = f->parent; p; p = p->parent)
        if (p->kind == PatchNodeKind::Directory && p->deleted) return true;
    return false;
}

// A file takes part when a distribution above it is forced (named by the
// operation, with its sub-distributions); otherwise, unless the operation
// names distributions, when every distribution above it is selected.
bool Active(PatcherEngine* engine, PatchNode* n) {
    bool selected = true;
    // Presence is tested all the way up before anything else, because a forced distribution is
    // still out when one above it is absent.
    for (PatchNode* p = n; p; p = p->parent) {
        if (p->kind != PatchNodeKind::Distribution) continue;
        if (!p->present) return false;
    }
    for (PatchNode* p = n; p; p = p->parent) {
        if (p->kind != PatchNodeKind::Distribution) continue;
        // The nearest forced distribution settles it, even when one further up is not selected.
        if (p->forced) return true;
        selected = selected && p->selected;
    }
    return selected && !engine->namedOnly;
}

}  // namespace

// Visits in document order, whatever the selection or the limits; WalkFiles is the filtered walk.
void PatcherEngine::ForEachFile(PatchNode* node, const std::function<void(PatchNode*)>& visit) {
    if (!node) return;
    if (node->kind == PatchNodeKind::File) {
        visit(node);
        return;
    }
    for (auto& c : node->children) ForEachFile(c.get(), visit);
}

namespace {

// Collects the files an operation works on, each once, in the order met. Besides the tree it
// follows the environments of active distributions, which may lie elsewhere in the tree, by
// forcing them for the length of the visit.
struct Walker {
    PatcherEngine* engine;
    int extra;
    std::vector<PatchNode*> out;
    std::set<PatchNode*> seen;
    std::vector<PatchNode*> environments;  // being walked, to stop a distribution naming itself again

    void Node(PatchNode* n, int flags) {
        if (engine->owner->IsCancelled()) return;
        if (n->kind == PatchNodeKind::File) {
            // The insert comes last: a file turned down with these flags is not marked as seen and
            // can still be taken when reached again through an environment.
            if (Active(engine, n) && patchmanifest::TakesPart(n, flags) && seen.insert(n).second) out.push_back(n);
            return;
        }
        if (n->kind == PatchNodeKind::Directory) {
            for (auto& c : n->children) Node(c.get(), flags);
            return;
        }
        // flags is this call's own copy, so what a distribution adds reaches its children but not
        // its siblings.
        flags |= n->queryFlags;
        bool active = Active(engine, n);
        // Files and folders of an inactive distribution are skipped, but its sub-distributions are
        // still visited, as one of them may be forced.
        for (auto& c : n->children)
            if (c->kind == PatchNodeKind::Distribution || active) Node(c.get(), flags);
        if (!active) return;
        for (int i = 0; i < 4; i++) {
            if (!(flags & (patchwalk_EnvironmentA << i))) continue;
            PatchNode* env = patchmanifest::GetEnvironment(n, i, engine->tree.get());
            // Passes over a missing environment, the distribution itself, nesting beyond the depth
            // allowed, and an environment already being walked, which would recurse without end.
            if (!env || env == n || environments.size() >= (size_t)patchwalk_EnvironmentDepth ||
                std::find(environments.begin(), environments.end(), env) != environments.end())
                continue;
            // The marks are saved, changed for the visit and put back after it. Forcing makes
            // Active accept the files even if the environment is not selected, and ExtraOnly holds
            // the visit to files marked FileEnv or XtraFile. A cancelled visit returns here too,
            // so the old values come back.
            bool forced = env->forced;
            int query = env->queryFlags;
            env->forced = true;
            env->queryFlags = patchwalk_ExtraOnly | (flags & patchwalk_SkipScanned) | (flags & extra);
            environments.push_back(env);
            Node(env, flags);
            environments.pop_back();
            env->forced = forced;
            env->queryFlags = query;
        }
    }
};

}  // namespace

namespace patchmanifest {

// Stands for the place on disk: two entries with the same key are the same file, even under
// different distributions. The path is not confined here, so the key is for comparing and not for
// opening.
std::string FileKey(PatcherEngine* engine, const PatchNode* f) { return BaseFolder(engine, f) + "/" + f->localPath; }

bool TakesPart(const PatchNode* f, int flags) {
    // A limit on the file or on a node above it keeps the file out unless the flags ask for
    // limited files, and NoLimited overrules that.
    bool limited = false;
    for (const PatchNode* p = f; p; p = p->parent) limited |= p->limitExceeded;
    if (limited && (!(flags & patchwalk_LimitQuery) || (flags & patchwalk_NoLimited))) return false;
    // Lifts the environment rules below, but not the limit above.
    if (flags & patchwalk_AllFiles) return true;
    // A FileEnv bit keeps the file out while that same environment is asked for: bit 0 with
    // EnvironmentA is left out, while with EnvironmentB alone it passes on to the next test.
    for (int i = 0; i < 4; i++)
        if ((f->fileEnv & (1 << i)) && (flags & (patchwalk_EnvironmentA << i))) return false;
    if (flags & patchwalk_ExtraOnly) return f->fileEnv != 0 || f->xtraFile;
    return true;
}

// The pointers returned belong to the engine's tree and hold until it is rebuilt. Without a tree
// the list is empty.
std::vector<PatchNode*> WalkFiles(PatcherEngine* engine, int flags, int queryFlagsExtra) {
    Walker w{engine, queryFlagsExtra, {}, {}, {}};
    if (engine->tree) w.Node(engine->tree.get(), flags);
    return std::move(w.out);
}

}  // namespace patchmanifest

namespace {

// Example: a whole file of 100, a file of 500 with a chosen delta of 20, and one that is current
// add up to 120. Refused files count nothing. Sub-distributions are included whether selected or
// not.
int64_t DownloadSizeUnder(PatchNode* n) {
    if (n->kind == PatchNodeKind::File) {
        if (!n->needsUpdate || n->refusedCode) return 0;
        return n->chosenDelta >= 0 ? n->deltas[(size_t)n->chosenDelta].downloadSize : n->downloadSize;
    }
    int64_t sum = 0;
    for (auto& c : n->children) sum += DownloadSizeUnder(c.get());
    return sum;
}

// Marks down to the files themselves, because DownloadAll and RefreshFile look at the file's own
// mark.
void MarkLimitExceeded(PatchNode* n) {
    n->limitExceeded = true;
    for (auto& c : n->children) MarkLimitExceeded(c.get());
}

// The text belongs to the node or is a constant, so it may be used only while the node exists.
const char* Title(const PatchNode* n) {
    return !n->title.empty() ? n->title.c_str() : !n->name.empty() ? n->name.c_str() : "Unnamed Distribution";
}

// The pending download of an environment's files, as its walk sees them.
int64_t EnvironmentDownloadSize(PatchNode* env, int flags) {
    // LimitQuery is added so that files already marked as over the limit are still counted when
    // the check runs again.
    int64_t sum = 0;
    std::function<void(PatchNode*)> visit = [&](PatchNode* n) {
        if (n->kind == PatchNodeKind::File) {
            if (n->needsUpdate && !n->refusedCode &&
                patchmanifest::TakesPart(n, flags | patchwalk_ExtraOnly | patchwalk_LimitQuery))
                sum += n->chosenDelta >= 0 ? n->deltas[(size_t)n->chosenDelta].downloadSize : n->downloadSize;
            return;
        }
        for (auto& c : n->children) visit(c.get());
    };
    visit(env);
    return sum;
}

// Distributions whose pending download passes their limit: reported once
// (86) and their files left alone.
bool CheckLimitsBelow(PatcherEngine* engine, PatchNode* n, int flags) {
    if (!n || n->kind == PatchNodeKind::File) return true;
    bool ok = true;
    if (n->kind == PatchNodeKind::Distribution) {
        // Returns false when a limit is passed. The flag 0x10 skips a distribution's own limit but
        // not the limits by type, and a distribution queried for extra files alone has no own
        // limit.
        int limitFlags = engine->limitFlags.load();
        int64_t limit = (n->queryFlags & patchwalk_ExtraOnly) ? 0 : n->limit;
        if (!(limitFlags & 0x10) && limit > 0) {
            int64_t size = DownloadSizeUnder(n);
            // A size equal to the limit passes: with 1000, a download of 1000 goes through and
            // 1001 does not.
            if (size > limit) {
                if (!n->limitReported) {
                    // Set before the message, so a repeated check marks the files again but does
                    // not report twice.
                    n->limitReported = true;
                    engine->Log("Limit exceeded: %lld bytes requested for distribution %s, %lld max.\n",
                                (long long)size, Title(n), (long long)limit);
                    engine->Error(86, "Download size exceeded for distribution \"%s.\"\n", Title(n));
                }
                MarkLimitExceeded(n);
                // Everything below is marked by now, so neither the types nor the children need a
                // look.
                return false;
            }
        }
        int walk = flags | n->queryFlags;
        for (int i = 0; i < 4; i++) {
            if (!(walk & (patchwalk_EnvironmentA << i)) || n->typeLimits[i] <= 0) continue;
            PatchNode* env = patchmanifest::GetEnvironment(n, i, engine->tree.get());
            // An environment pointing back at its own distribution is not measured by type.
            if (!env || env == n) continue;
            int64_t size = EnvironmentDownloadSize(env, walk);
            if (size <= n->typeLimits[i]) continue;
            if (!env->limitReported) {
                env->limitReported = true;
                engine->Log("Limit (Type %c) exceeded: %lld bytes requested for distribution %s, %lld max.\n", 'A' + i,
                            (long long)size, Title(env), (long long)n->typeLimits[i]);
                if (i == 0)
                    engine->Error(86, "Download size exceeded for distribution \"%s.\"\n", Title(env));
                else
                    engine->Error(86, "Download size exceeded for distribution \"%s\".\n", Title(env));
            }
            MarkLimitExceeded(env);
            ok = false;
        }
    }
    // The call stands before ok, so that the remaining children are checked and reported even
    // after one has failed.
    for (auto& c : n->children) ok = CheckLimitsBelow(engine, c.get(), flags) && ok;
    return ok;
}

}  // namespace

namespace patchmanifest {

// Sets needsUpdate and chosenDelta for one file. A file in a deleted directory is marked as
// examined and otherwise left alone, as the delete steps deal with it.
void Examine(PatcherEngine* engine, PatchNode* f) {
    f->SetMark(patchmark_Examined);
    if (InDeletedDirectory(f)) return;
    std::string full = Place(engine, f);
    // Place has recorded the refusal; clearing the mark keeps the file out of the download.
    if (full.empty()) {
        f->needsUpdate = false;
        return;
    }
    engine->owner->NotifyFile(full.c_str(), patcher_FileExamined);
    // A file to be deleted is not compared at all.
    bool decided = !f->deleted && Decide(engine, f, full);
    // A forced update stands whatever the file looks like.
    f->needsUpdate = !f->deleted && (decided || f->Marked(patchmark_Forced));
    // Comes after Decide, which has filled in the local checksum it searches by.
    if (f->needsUpdate) ChooseDelta(f);
}

// Examines the files that need it, then brings folders and limits up to date. The list is made
// first, so that the progress total is known before the work begins.
void Scan(PatcherEngine* engine, ScanKind kind, int flags) {
    // Must run before WalkFiles, because Active reads the presence mark it sets.
    EvaluatePresence(engine);
    if (kind == ScanKind::Check) {
        // A complete check starts over, so files checked by an earlier one are listed again.
        engine->ClearMark(patchmark_Checked);
        engine->Log("Performing Complete File Check...\n");
    }
    std::vector<PatchNode*> files;
    for (PatchNode* f : WalkFiles(engine, flags)) {
        if (f->deletedAtLoad) continue;
        if (kind == ScanKind::Check) {
            // The mark is set while the list is made, not after the file has been examined.
            if (f->Marked(patchmark_Checked)) continue;
            // Outside a check, a file already examined is skipped; with SkipScanned so is one that
            // carries the scanned mark.
            f->SetMark(patchmark_Checked);
        } else if (f->Marked(patchmark_Examined) || ((flags & patchwalk_SkipScanned) && f->Marked(patchmark_Scanned))) {
            continue;
        }
        files.push_back(f);
    }
    if (kind == ScanKind::Rescan) {
        if (files.empty())
            engine->Log("No Files to Rescan.  We're A-OK.\n");
        else
            engine->Log("Rescanning %d files\n", (int)files.size());
    }
    if (!files.empty()) {
        engine->scanCount.store(0);
        engine->scanTotal.store((int)files.size());
        engine->owner->OnProgressBegin(100, patcher_ProgressScan);
    }
    std::set<std::string> seen;
    for (PatchNode* f : files) {
        // A cancelled scan leaves before the folder marks and the limits are worked out again.
        if (engine->owner->IsCancelled()) return;
        if (kind == ScanKind::Check) f->SetMark(patchmark_InCheck);
        // A file listed under two distributions is examined once.
        if (seen.insert(FileKey(engine, f)).second) {
            Examine(engine, f);
        } else {
            // The first entry for this place carries the decision. Clearing this one keeps the
            // file from being counted and fetched twice.
            f->SetMark(patchmark_Examined);
            f->needsUpdate = false;
        }
        f->SetMark(patchmark_Scanned);
        f->SetMark(patchmark_InCheck, false);
        engine->StepScanProgress();
    }
    engine->Evaluate();
    // Comes after the files are decided, since the sizes compared depend on needsUpdate and on the
    // chosen delta. A scan that itself asks for limited files skips it.
    if (!(flags & patchwalk_LimitQuery)) CheckLimits(engine, flags);
}

bool CheckLimits(PatcherEngine* engine, int flags) {
    // With no limit flags set at all, the whole check is off and nothing is marked.
    if (engine->limitFlags.load() == 0 || !engine->tree) return true;
    return CheckLimitsBelow(engine, engine->tree.get(), flags);
}

}  // namespace patchmanifest

// ---- updating

namespace {

// Lets patchdelta_Merge work on open files. It owns neither descriptor: ApplyDelta opens and
// closes both, and has to set engine before use. Old data is read by position, new data written in
// sequence.
struct FileDeltaIo : PatchDeltaIo {
    PatcherEngine* engine;
    int oldFd = -1, outFd = -1;
    size_t length = 0;
    bool report = false;
    int lastPercent = -1;
    // All or nothing: reaching the end of the old file before count bytes are read is a failure,
    // not a short read.
    bool ReadOld(uint64_t offset, unsigned char* into, size_t count) override {
        while (count > 0) {
            ssize_t r = pread(oldFd, into, count, (off_t)offset);
            if (r <= 0) return false;
            into += r;
            count -= (size_t)r;
            offset += (uint64_t)r;
        }
        return true;
    }
    bool Write(const unsigned char* data, size_t count) override {
        while (count > 0) {
            ssize_t w = write(outFd, data, count);
            if (w <= 0) return false;
            data += w;
            count -= (size_t)w;
        }
        return true;
    }
    // Reports only a changed percentage: 50 of 200 bytes give 25. A length of zero would divide by
    // zero, so it returns at once.
    void Progress(size_t consumed) override {
        if (!report || length == 0) return;
        int percent = (int)((uint64_t)consumed * 100 / length);
        if (percent != lastPercent) engine->owner->OnProgress(percent, patcher_ProgressMerge);
        lastPercent = percent;
    }
    bool Cancelled() override { return engine->owner->IsCancelled(); }
};

// The limit is tested before each block is added, so out does not grow past it. On false, out may
// hold part of the file and must not be used.
bool ReadWhole(const std::string& path, std::string* out, size_t limit) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    out->clear();
    char block[65536];
    size_t n;
    while ((n = fread(block, 1, sizeof block, f)) > 0) {
        if (out->size() + n > limit) {
            fclose(f);
            return false;
        }
        out->append(block, n);
    }
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// Size and CRC-32 of a written file against the manifest's; 0 or 44.
int Verify(PatcherEngine* engine, PatchNode* f, const std::string& temp) {
    // The cheap size test comes first and the checksum, which reads the whole file, second. Each
    // is skipped when the manifest gives 0 for it.
    struct stat st;
    if (stat(temp.c_str(), &st) != 0) return patcher_ErrBadFile;
    if (f->totalSize != 0 && st.st_size != f->totalSize) {
        engine->Log("Warning: File size does not match:  Local %lld vs. server %lld\n", (long long)st.st_size,
                    (long long)f->totalSize);
        return patcher_ErrBadFile;
    }
    if (f->crc != 0) {
        uint32_t crc;
        if (!patchutil_FileCrc(temp, &crc) || crc != f->crc) return patcher_ErrBadFile;
    }
    return 0;
}

// Merges the chosen delta into a temporary file beside the target: 0 with
// the temporary's path, 20 when the delta is unusable, or the transfer's code.
int ApplyDelta(PatcherEngine* engine, PatchNode* f, const std::string& full, std::string* merged) {
    // The code tells the caller what to do next: on patcher_ErrDelta UpdateOneFile fetches the
    // whole file, while a stop or an output file that cannot be made ends the update.
    if (f->chosenDelta < 0) return patcher_ErrDelta;
    const PatchDelta& d = f->deltas[(size_t)f->chosenDelta];
    std::string server = d.server;
    int port = d.port;
    // A delta may come from a server of its own. Whatever it leaves out is taken from the file's
    // place in the tree.
    if (server.empty() || port <= 0) {
        std::string s;
        int p;
        patchmanifest_ServerOf(engine, f, &s, &p);
        if (server.empty()) server = s;
        if (port <= 0) port = p;
    }
    std::string deltaTemp;
    // A delta is read whole into memory: one without sizes is held to a bound.
    // Its transfer is silent: a delta that cannot be had is no failure, the
    // whole file is fetched instead.
    int64_t deltaCap = d.totalSize > 0 ? std::min<int64_t>(d.totalSize, deltaLimit) : deltaLimit;
    int r = engine->DownloadToTemp(server, port, d.remotePath, full + "_delta", d.compressed,
                                   d.downloadSize > 0 ? d.downloadSize : deltaCap, deltaCap, false, &deltaTemp);
    // A stop has to stay a stop. Turned into a delta error, it would start the download of the
    // whole file.
    if (r != 0) return r == patcher_ErrStopped ? r : patcher_ErrDelta;
    std::string delta;
    bool read = ReadWhole(deltaTemp, &delta, (size_t)deltaCap);
    // Removed whether or not it could be read, as the merge works from memory.
    unlink(deltaTemp.c_str());
    if (!read || (d.totalSize != 0 && (int64_t)delta.size() != d.totalSize)) {
        engine->Log("Component filesize verification failed.\n");
        return patcher_ErrDelta;
    }
    engine->Log("Downloaded Delta file for %s\n", f->localPath.c_str());
    uint32_t newLength = 0;
    // Done before any file is opened, so a delta whose header is no good needs no tidying up. The
    // new length decides whether the merge shows progress.
    if (!patchdelta_NewLength((const unsigned char*)delta.data(), delta.size(), &newLength)) return patcher_ErrDelta;
    FileDeltaIo io;
    io.engine = engine;
    io.length = delta.size();
    io.report = newLength > patchdelta_ProgressThreshold;
    io.oldFd = open(full.c_str(), O_RDONLY | O_CLOEXEC);
    if (io.oldFd < 0) return patcher_ErrDelta;
    struct stat st;
    fstat(io.oldFd, &st);
    // Made beside the target, so that the later rename stays within one folder.
    io.outFd = patchutil_CreateTempBeside(full, merged);
    if (io.outFd < 0) {
        close(io.oldFd);
        return patcher_ErrOutputFile;
    }
    if (io.report) {
        engine->owner->NotifyFile(full.c_str(), patcher_FileMerging);
        engine->owner->OnProgress(0, patcher_ProgressMerge);
    }
    engine->Log("Combining delta data into %s\n", f->localPath.c_str());
    PatchDeltaFault fault =
        patchdelta_Merge((const unsigned char*)delta.data(), delta.size(), (uint64_t)st.st_size, &io);
    close(io.oldFd);
    // A write error may first show at close, so a failed close counts as a failed merge.
    bool closed = close(io.outFd) == 0;
    if (fault == PatchDeltaFault::None && closed) {
        if (io.report) engine->owner->OnProgress(100, patcher_ProgressMerge);
        engine->Log("Delta patch complete for %s\n", f->localPath.c_str());
        return 0;
    }
    engine->Log("Delta for %s refused: %s\n", f->localPath.c_str(), patchdelta_FaultText(fault));
    // The caller is given no name on failure, so the partial file has to be removed here.
    unlink(merged->c_str());
    merged->clear();
    return fault == PatchDeltaFault::Cancelled ? patcher_ErrStopped : patcher_ErrDelta;
}

}  // namespace

namespace patchmanifest {

// False means the file was refused or its transfer failed. True with needsUpdate still set means a
// file arrived that did not match the manifest; callers must test both.
bool UpdateOneFile(PatcherEngine* engine, PatchNode* f) {
    std::string full = Place(engine, f);
    if (full.empty()) return false;
    engine->Log("Downloading %s\n", f->localName.c_str());
    // The larger of the two sizes is compared: 300 to download and 900 in full need 900.
    int64_t need = std::max(f->totalSize, f->downloadSize);
    int64_t free = patchutil_FreeSpace(full.substr(0, full.find_last_of('/')));
    if (need > 0 && free > 0 && need > free) {
        // As a transfer that could not write: nothing is fetched, and the
        // rest of the download ends with it.
        engine->Refuse(f, patcher_ErrWrite, "not enough free disk space");
        engine->TransferFailed();
        return false;
    }
    std::string temp;
    // Starts as a delta error, so that a file without a chosen delta goes straight to the
    // whole-file download below.
    int status = patcher_ErrDelta;
    if (f->chosenDelta >= 0) {
        status = ApplyDelta(engine, f, full, &temp);
        // A merge that ran through can still give the wrong content, so its result is held to the
        // same size and checksum as a download.
        if (status == 0 && Verify(engine, f, temp) != 0) {
            unlink(temp.c_str());
            status = patcher_ErrDelta;  // the whole file instead
        }
    }
    if (status == patcher_ErrDelta) {
        std::string server;
        int port;
        patchmanifest_ServerOf(engine, f, &server, &port);
        status = engine->DownloadToTemp(server, port, f->remotePath, full, f->compressed, f->downloadSize, f->totalSize,
                                        true, &temp);
        if (status == patcher_ErrStopped)
            engine->Error(patcher_ErrStopped, "Download cancelled at file %s\n", f->localName.c_str());
        if (status != 0) {
            // A failed transfer must not stay on the node as a refusal, because DownloadAll passes
            // over refused files and would not try this one again.
            f->refusedCode = 0;
            engine->owner->OnRefused(status, f->localPath.c_str(), "transfer failed");
            return false;
        }
        if (Verify(engine, f, temp) != 0) {
            // The wrong file is removed before it can take the place of the installed one, which
            // stays as it was.
            unlink(temp.c_str());
            engine->Error(patcher_ErrBadFile, "Error: Bad File.  Please redownload this file.\n");
            engine->owner->OnRefused(patcher_ErrBadFile, f->localPath.c_str(), "size or CRC differs from the manifest");
            return true;  // the walk goes on; the file stays out of date
        }
    } else if (status != 0) {
        engine->owner->OnRefused(status, f->localPath.c_str(), "transfer failed");
        return false;
    }
    // Set on the temporary file, since a rename keeps the times: the file appears under its real
    // name with the right one.
    SetTimes(temp, f->timeStamp);
    // The place is checked once more just before the rename: a link made
    // meanwhile must not lead the file out.
    std::string again;
    if (patchutil_ConfinePath(BaseFolder(engine, f), f->localPath, &again) != PatchPathFault::None ||
        rename(temp.c_str(), full.c_str()) != 0) {
        unlink(temp.c_str());
        engine->Refuse(f, patcher_ErrOutputFile, "cannot replace the file");
        engine->TransferFailed();
        return false;
    }
    f->needsUpdate = false;
    // Left set, the mark would make Examine ask for the file again although it has just been
    // replaced.
    f->SetMark(patchmark_Forced, false);
    f->localCrc = f->crc;
    f->localExists = true;
    engine->owner->OnUpdated(f->localPath.c_str());
    if (f->restart) {
        bool running = fs::equivalent(full, engine->programPath.empty() ? "/nonexistent" : engine->programPath) ||
                       full == engine->programPath;
        // The owner is told whether the replaced file is the running program, and its answer
        // decides whether OnStopped follows.
        if (engine->owner->OnFileReplaced(full.c_str(), running)) engine->owner->OnStopped();
    }
    return true;
}

// Returns 1 when the file was updated, 0 when it was current, and -1 when it is not in the walk,
// is held back by a limit or could not be updated.
int RefreshFile(PatcherEngine* engine, const std::string& localPath, int flags) {
    // Brought to the form used in the tree: "\data\a.txt" becomes "data/a.txt". The comparison
    // minds upper and lower case.
    std::string wanted = Slashes(localPath);
    while (!wanted.empty() && wanted[0] == '/') wanted.erase(0, 1);
    for (PatchNode* f : WalkFiles(engine, flags)) {
        if (f->localPath != wanted || f->deletedAtLoad) continue;
        Examine(engine, f);
        if (!f->needsUpdate) return 0;
        if (f->limitExceeded) {
            engine->WarnDownloadLimitOnce();
            return -1;
        }
        // A download that failed its check returns true but leaves needsUpdate set, so it counts
        // as -1.
        return UpdateOneFile(engine, f) && !f->needsUpdate ? 1 : -1;
    }
    return -1;
}

// Works through the files as the last scan left them. The result is false if it was stopped or if
// a file was refused or failed; updated is added to, not reset, so the caller has to start it at
// its own value.
bool DownloadAll(PatcherEngine* engine, int* updated, int flags) {
    std::set<std::string> done;
    bool ok = true;
    // Done before the loop, while this run has not yet made a temporary file of its own.
    if (int stale = patchutil_RemoveStaleTemporaries(Root(engine)))
        engine->Log("Removed %d temporary files of an earlier run\n", stale);
    // Files held back by a limit stay in the walk, to give the limit warning.
    std::vector<PatchNode*> files = WalkFiles(engine, flags | patchwalk_LimitQuery);
    for (PatchNode* f : files) {
        if (engine->owner->IsCancelled() || engine->stopRequested.load()) return false;
        // Two entries for one place are handled once, by the first one met.
        if (!done.insert(FileKey(engine, f)).second) continue;
        if (f->refusedCode) {
            ok = false;
            continue;
        }
        if (f->deletedAtLoad || InDeletedDirectory(f) || f->deleted) {
            // A file to delete outside the installation is refused as any
            // other entry there is, never passed over in silence.
            std::string full;
            PatchPathFault fault = patchutil_ConfinePath(BaseFolder(engine, f), f->localPath, &full);
            if (fault != PatchPathFault::None) {
                engine->Refuse(f, patcher_ErrUnsafePath, patchutil_PathFaultText(fault));
                ok = false;
                continue;
            }
            struct stat st;
            // lstat does not follow links, so a link or a folder under this name is left alone. A
            // file that is already gone is no failure.
            if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(full.c_str()) == 0)
                engine->owner->OnDeleted(f->localPath.c_str());
            continue;
        }
        if (!f->needsUpdate) continue;
        // Being held back by a limit does not turn the result false. Each file is named once in
        // the log, however often the download is repeated.
        if (f->limitExceeded) {
            engine->WarnDownloadLimitOnce();
            if (!f->Marked(patchmark_LimitWarned)) {
                f->SetMark(patchmark_LimitWarned);
                const PatchNode* d = f->parent;
                while (d && d->kind != PatchNodeKind::Distribution) d = d->parent;
                const char* title = d && !d->title.empty()  ? d->title.c_str()
                                    : d && !d->name.empty() ? d->name.c_str()
                                                            : "<Unnamed>";
                char line[1024];
                snprintf(line, sizeof line, "Download Limit Exceeded. [%s] File not updated: %s\n", title,
                         f->localName.c_str());
                engine->logFile.Write(line, false);
            }
            continue;
        }
        // Both conditions are needed, as a file that did not match the manifest returns true and
        // is still out of date.
        if (UpdateOneFile(engine, f) && !f->needsUpdate)
            (*updated)++;
        else
            ok = false;
    }
    return ok;
}

// Children first, so that a folder is empty by the time it is looked at.
// Only what lies under an active distribution is touched, and only places
// that stay inside the installation: a deleted folder loses its
// "PatchCache.xml" and is removed when nothing else is left in it (never the
// installation folder itself).
static void DeleteBelow(PatcherEngine* engine, PatchNode* n, int* deleted) {
    if (engine->owner->IsCancelled() || engine->stopRequested.load()) return;
    if (n->kind == PatchNodeKind::Distribution && !Active(engine, n)) {
        // As in the walk, an inactive distribution keeps its files and folders, but an active one
        // below it is still handled.
        for (auto& c : n->children)
            if (c->kind == PatchNodeKind::Distribution) DeleteBelow(engine, c.get(), deleted);
        return;
    }
    for (auto& c : n->children) DeleteBelow(engine, c.get(), deleted);
    if (!n->deleted && !n->deletedAtLoad) return;
    // A refused path may lead anywhere, so nothing is removed for it.
    if (n->refusedCode) return;
    std::string full;
    if (n->kind == PatchNodeKind::File) {
        PatchPathFault fault = n->localPath.empty() ? PatchPathFault::Empty
                                                    : patchutil_ConfinePath(BaseFolder(engine, n), n->localPath, &full);
        if (fault != PatchPathFault::None) {
            engine->Refuse(n, patcher_ErrUnsafePath, patchutil_PathFaultText(fault));
            return;
        }
        struct stat st;
        if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(full.c_str()) == 0) {
            (*deleted)++;
            engine->owner->OnDeleted(n->localPath.c_str());
        }
        // The marks are cleared once the file has been dealt with, also when it was not there, so
        // a second run has nothing to repeat.
        n->deleted = n->deletedAtLoad = false;
        n->needsUpdate = false;
    } else if (n->kind == PatchNodeKind::Directory) {
        if (patchutil_ConfinePath(BaseFolder(engine, n), n->localPath, &full) == PatchPathFault::None) {
            struct stat st;
            // A link in the folder's place is not followed: lstat reports the link itself, which
            // is no directory.
            if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                std::string cache = full + "/PatchCache.xml";
                if (lstat(cache.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(cache.c_str());
                // rmdir fails on a folder that still holds something, so files the manifest does
                // not know keep their folder. A "." entry stands for its parent's folder and is
                // not removed through this node.
                if (n->localName != "." && rmdir(full.c_str()) == 0)
                    engine->Log("Removed folder %s\n", n->localPath.c_str());
            }
        }
        n->deleted = false;
    }
}

// The file is looked for in the installation; a name that would lead out of
// it counts as missing.
static void Presence(PatcherEngine* engine, PatchNode* n, bool parentPresent) {
    // Works from the top down: once a distribution is absent, those below it are absent too,
    // without a look at their own files. A restricted one without a file name is not restricted in
    // effect.
    if (n->kind == PatchNodeKind::Distribution) {
        bool present = parentPresent;
        if (present && n->restricted && !n->restrictedFile.empty()) {
            std::string full;
            struct stat st;
            present = patchutil_ConfinePath(BaseFolder(engine, n), n->restrictedFile, &full) == PatchPathFault::None &&
                      stat(full.c_str(), &st) == 0;
        }
        n->present = present;
        parentPresent = present;
    } else if (n->kind == PatchNodeKind::File && !parentPresent) {
        // Clears what an earlier scan may have decided, so that a file under an absent
        // distribution is neither counted nor fetched.
        n->needsUpdate = false;
    }
    for (auto& c : n->children) Presence(engine, c.get(), parentPresent);
}

void EvaluatePresence(PatcherEngine* engine) {
    if (engine->tree) Presence(engine, engine->tree.get(), true);
}

// Children first: a folder or distribution needs an update while a file
// under it does, and has extra files while one under it is marked FileEnv or
// XtraFile. A deleted distribution needs nothing. Recomputed each time, so a
// mark never outlives the files that set it.
static void EvaluateBelow(PatchNode* n) {
    // A file keeps the mark that Examine gave it; only folders and distributions are worked out
    // here.
    if (n->kind == PatchNodeKind::File) return;
    bool needs = false, extra = false;
    for (auto& c : n->children) {
        PatchNode* child = c.get();
        EvaluateBelow(child);
        // TakesPart with no flags leaves out files held back by a limit, so a folder whose only
        // outdated files are over the limit shows as needing nothing.
        if (child->kind == PatchNodeKind::File)
            needs |= child->needsUpdate && !child->refusedCode && !child->deletedAtLoad && TakesPart(child, 0);
        else
            needs |= child->needsUpdate;
        extra |= child->HasExtraFiles();
    }
    n->needsUpdate = needs && !(n->kind == PatchNodeKind::Distribution && n->deleted);
    n->hasExtraFiles = extra;
}

// The result counts files; folders removed on the way are only logged.
int ApplyDeletes(PatcherEngine* engine) {
    int deleted = 0;
    if (engine->tree) DeleteBelow(engine, engine->tree.get(), &deleted);
    return deleted;
}

// The mark is pushed down by hand, because inheriting Delete from the parent happens only while
// the manifest is read.
void MarkDeleted(PatchNode* n) {
    n->deleted = true;
    for (auto& c : n->children) MarkDeleted(c.get());
}

}  // namespace patchmanifest

void PatcherEngine::Evaluate(bool withPresence) {
    if (!tree) return;
    // Presence has to come first: it clears the mark on files of absent distributions, and the
    // step after it sums those marks up into the folders.
    if (withPresence) patchmanifest::EvaluatePresence(this);
    patchmanifest::EvaluateBelow(tree.get());
}
