// The video configuration: which display adapter and full-screen mode the game
// uses, the full-screen switch and the gamma. Loaded from the settings key,
// checked against the adapters the device layer reports, chosen again in the
// video settings dialog (117) when the stored choice is missing, invalid,
// from another version or "/resetvideo" was given, and written back at shutdown.
#pragma once
#include <cstdint>

#include "platform/win32/winuser.h"

constexpr int CONFIG_MAX_ADAPTERS = 8;
constexpr int CONFIG_NAME_SIZE = 512;
constexpr int CONFIG_DLG_VIDEO = 117;

// Controls of the video settings dialog.
enum : int {
    IDC_CONFIG_ADAPTER = 1050,
    IDC_CONFIG_MODES = 1051,
    IDC_CONFIG_TEXT1 = 1052,
    IDC_CONFIG_TEXT2 = 1053,
    IDC_CONFIG_ALLMODES = 1066,
    IDC_CONFIG_16BIT = 1067,
    IDC_CONFIG_ADAPTER_LABEL = 1068,
    IDC_CONFIG_MODE_LABEL = 1069,
};

struct VideoConfig {
    int32_t overrideFullScreen;
    int32_t fullScreen;
    int32_t gamma;  // percent
    char adapterNames[CONFIG_MAX_ADAPTERS][CONFIG_NAME_SIZE];
    int32_t adapterCount;
    int32_t adapter;
    int32_t videoMode;
    int32_t cancelled;
    int32_t loaded;
    int32_t headless;  // ORU_HEADLESS=1: this run's renderer is not the player's, so no video setting is saved
};

int config_Init(void);
void config_LoadConfigData(void);
void config_SaveConfigData(void);
void config_Shutdown(void);
void config_SetDefaults(void);
int config_EnumAdapters(void);  // the adapter count
int config_ShowVideoDialog(void);
intptr_t config_VideoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void config_FillModeList(HWND dialog);
const VideoConfig* config_GetData(void);
void config_SetFullScreen(int32_t fullScreen);  // saved with the rest at shutdown
void config_SetGamma(int32_t percent);          // the console's gamma, saved likewise
void config_SetVideoMode(int32_t mode);         // a kept display mode change, saved likewise
VideoConfig* config_GetDataForTest(void);       // the record to change in place, for tests
// The window the dialog is shown over (the game window).
void config_SetParentWindow(HWND window);
// Width and height of the configured mode; 0 when none is chosen.
int config_GetModeSize(int32_t* width, int32_t* height);
