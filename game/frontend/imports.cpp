// The import table of frontend (see imports.h).
#include "game/frontend/imports.h"

namespace {

// Holds the one set of callbacks through which the front end reaches the program above it. The
// member initialisers fill it with do-nothing functions, so a call through frontendimports_Get
// works even before frontendimports_Set has run.
FrontendImports table;

}  // namespace

const FrontendImports* frontendimports_Get(void) { return &table; }

// Replaces the whole table and does not merge with the previous one: an entry that is null now
// falls back to its default. A new member of FrontendImports needs its own line here, or a null
// passed for it stays null.
void frontendimports_Set(const FrontendImports* imports) {
    const FrontendImports defaults;
    FrontendImports t = imports ? *imports : defaults;
    if (!t.requestState) t.requestState = defaults.requestState;
    if (!t.requestQuit) t.requestQuit = defaults.requestQuit;
    if (!t.getState) t.getState = defaults.getState;
    if (!t.getRequestedState) t.getRequestedState = defaults.getRequestedState;
    if (!t.isNetworkGame) t.isNetworkGame = defaults.isNetworkGame;
    if (!t.setPaused) t.setPaused = defaults.setPaused;
    if (!t.pumpFrame) t.pumpFrame = defaults.pumpFrame;
    if (!t.render) t.render = defaults.render;
    if (!t.resetDevice) t.resetDevice = defaults.resetDevice;
    if (!t.getSplashTime) t.getSplashTime = defaults.getSplashTime;
    if (!t.getTickCounter) t.getTickCounter = defaults.getTickCounter;
    if (!t.getTicksThisSecond) t.getTicksThisSecond = defaults.getTicksThisSecond;
    if (!t.getTitle) t.getTitle = defaults.getTitle;
    if (!t.getLocalAddress) t.getLocalAddress = defaults.getLocalAddress;
    if (!t.getVideoMode) t.getVideoMode = defaults.getVideoMode;
    if (!t.setVideoMode) t.setVideoMode = defaults.setVideoMode;
    if (!t.getGamma) t.getGamma = defaults.getGamma;
    if (!t.setGamma) t.setGamma = defaults.setGamma;
    table = t;
}
