// The import table of game/net (see imports.h).
#include "game/net/imports.h"

namespace {

NetImports table;

}  // namespace

const NetImports* netimports_Get(void) { return &table; }

void netimports_Set(const NetImports* imports) {
    const NetImports defaults;
    NetImports t = imports ? *imports : defaults;
    if (!t.getCurrentScreen) t.getCurrentScreen = defaults.getCurrentScreen;
    if (!t.showScreen) t.showScreen = defaults.showScreen;
    if (!t.joinSucceeded) t.joinSucceeded = defaults.joinSucceeded;
    if (!t.joinFailed) t.joinFailed = defaults.joinFailed;
    if (!t.abortOnlineAction) t.abortOnlineAction = defaults.abortOnlineAction;
    if (!t.sendMessage) t.sendMessage = defaults.sendMessage;
    if (!t.messageBox) t.messageBox = defaults.messageBox;
    if (!t.postMessage) t.postMessage = defaults.postMessage;
    if (!t.createOnlineGame) t.createOnlineGame = defaults.createOnlineGame;
    if (!t.closeOnlineGame) t.closeOnlineGame = defaults.closeOnlineGame;
    if (!t.matchOnlineGames) t.matchOnlineGames = defaults.matchOnlineGames;
    if (!t.addChatLine) t.addChatLine = defaults.addChatLine;
    table = t;
}
