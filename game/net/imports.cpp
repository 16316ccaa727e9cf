// The import table of game/net (see imports.h).
#include "game/net/imports.h"

#include "game/net/p2p.h"

namespace {

// Evaluates the member initialisers of NetImports and fills the one entry they leave null:
// sendDatagram becomes p2p_SendRaw, so datagrams leave by the game socket. netimports_Set calls it
// again for its fallbacks.
constexpr NetImports Defaults(void) {
    NetImports t;
    t.sendDatagram = p2p_SendRaw;
    return t;
}

// Filled at compile time, so code that runs from another file's static constructor already finds
// every entry set.
constinit NetImports table = Defaults();

}  // namespace

// Hands out the address of the one table, so a pointer kept by a caller sees what a later
// netimports_Set puts there.
const NetImports* netimports_Get(void) { return &table; }

// Replaces the whole table: an entry set by an earlier call but null in this one goes back to its
// default.
void netimports_Set(const NetImports* imports) {
    const NetImports defaults = Defaults();
    NetImports t = imports ? *imports : defaults;
    // Callers use the entries without testing them for null, so a new member of NetImports needs
    // its own line here.
    if (!t.getPhase) t.getPhase = defaults.getPhase;
    if (!t.requestLoadMission) t.requestLoadMission = defaults.requestLoadMission;
    if (!t.requestEndMission) t.requestEndMission = defaults.requestEndMission;
    if (!t.getGameFrame) t.getGameFrame = defaults.getGameFrame;
    if (!t.getStartSlots) t.getStartSlots = defaults.getStartSlots;
    if (!t.setStartSlots) t.setStartSlots = defaults.setStartSlots;
    if (!t.getGameStart) t.getGameStart = defaults.getGameStart;
    if (!t.setGameStart) t.setGameStart = defaults.setGameStart;
    if (!t.setLocalPeer) t.setLocalPeer = defaults.setLocalPeer;
    if (!t.computeGameState) t.computeGameState = defaults.computeGameState;
    if (!t.getGameStateTermName) t.getGameStateTermName = defaults.getGameStateTermName;
    if (!t.computeFullState) t.computeFullState = defaults.computeFullState;
    if (!t.receiveCommand) t.receiveCommand = defaults.receiveCommand;
    if (!t.concedeDropped) t.concedeDropped = defaults.concedeDropped;
    if (!t.hostLost) t.hostLost = defaults.hostLost;
    if (!t.sendDatagram) t.sendDatagram = defaults.sendDatagram;
    if (!t.getTickCounter) t.getTickCounter = defaults.getTickCounter;
    if (!t.getDataChecksum) t.getDataChecksum = defaults.getDataChecksum;
    if (!t.sessionChanged) t.sessionChanged = defaults.sessionChanged;
    if (!t.getCurrentScreen) t.getCurrentScreen = defaults.getCurrentScreen;
    if (!t.showScreen) t.showScreen = defaults.showScreen;
    if (!t.joinSucceeded) t.joinSucceeded = defaults.joinSucceeded;
    if (!t.joinFailed) t.joinFailed = defaults.joinFailed;
    if (!t.abortOnlineAction) t.abortOnlineAction = defaults.abortOnlineAction;
    if (!t.sendMessage) t.sendMessage = defaults.sendMessage;
    if (!t.messageBox) t.messageBox = defaults.messageBox;
    if (!t.postMessage) t.postMessage = defaults.postMessage;
    if (!t.getLocalTeam) t.getLocalTeam = defaults.getLocalTeam;
    if (!t.createOnlineGame) t.createOnlineGame = defaults.createOnlineGame;
    if (!t.closeOnlineGame) t.closeOnlineGame = defaults.closeOnlineGame;
    if (!t.matchOnlineGames) t.matchOnlineGames = defaults.matchOnlineGames;
    if (!t.addChatLine) t.addChatLine = defaults.addChatLine;
    // Assigned only once the copy is complete, so the table in force never holds a null entry.
    table = t;
}
