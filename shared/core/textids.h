// The ids of the localised texts that code asks for by number. The texts are
// data (globaltext.<language>); code names an id only through these, and each
// id is named once here, next to the others of its screen or module.
#pragma once

// Dialog words.
constexpr int TEXT_OK_ID = 0;
constexpr int TEXT_CANCEL_ID = 1;

// The video settings dialog: its two lines of help, the four labels and the title.
constexpr int TEXT_VIDEO_HELP1_ID = 5;
constexpr int TEXT_VIDEO_HELP2_ID = 6;
constexpr int TEXT_VIDEO_ADAPTER_ID = 288;
constexpr int TEXT_VIDEO_MODE_ID = 289;
constexpr int TEXT_VIDEO_ALL_MODES_ID = 290;
constexpr int TEXT_VIDEO_16BIT_ID = 291;
constexpr int TEXT_VIDEO_TITLE_ID = 292;

// Message box buttons, with the hot-key colour marker.
constexpr int TEXT_BUTTON_OK_ID = 14;
constexpr int TEXT_BUTTON_CANCEL_ID = 32;
constexpr int TEXT_BUTTON_DELETE_ID = 749;
constexpr int TEXT_BUTTON_KEEP_ID = 805;
constexpr int TEXT_BUTTON_REVERT_ID = 806;
constexpr int TEXT_BUTTON_SAVE_ID = 807;

// Mission types 0 .. 2 (campaign, single player, multiplayer), then "other".
constexpr int TEXT_MISSION_TYPE_FIRST_ID = 61;
constexpr int TEXT_MISSION_TYPE_OTHER_ID = 64;

// Megafaction names.
constexpr int TEXT_FACTION_QUELMOOR_ID = 145;
constexpr int TEXT_FACTION_JEVRA_TESSMUND_ID = 146;
constexpr int TEXT_FACTION_VOSSAN_QUORATH_ID = 147;
constexpr int TEXT_FACTION_NONE_ID = 149;
constexpr int TEXT_FACTION_UNALIGNED_ID = 1842;
constexpr int TEXT_FACTION_TEST_ID = 1843;

// Race names follow this id by race number, class names this one by class
// number (1 .. 15); siege and harvester have their own.
constexpr int TEXT_RACE_BASE_ID = 667;
constexpr int TEXT_CLASS_BASE_ID = 692;
constexpr int TEXT_CLASS_SIEGE_ID = 714;
constexpr int TEXT_CLASS_HARVESTER_ID = 715;

// Climates 0 .. 4 by number, then the word for any other; map sizes by cell
// count, smallest first (four ids from this one).
constexpr int TEXT_CLIMATE_FIRST_ID = 139;
constexpr int TEXT_CLIMATE_UNKNOWN_ID = 144;
constexpr int TEXT_MAP_SIZE_SMALL_ID = 716;

// The attribute ratings "Poor", "Fair", "Good" and "Great", in this order.
constexpr int TEXT_RATING_FIRST_ID = 849;

// Error captions and the engine's own failures.
constexpr int TEXT_FILE_ERROR_ID = 245;  // also the caption of the window toolkit's and the server's errors
constexpr int TEXT_EXCEPTION_WRITTEN_ID = 246;
constexpr int TEXT_EXCEPTION_CAPTION_ID = 247;
constexpr int TEXT_ERROR_CAPTION_ID = 248;  // the reporter's default caption
constexpr int TEXT_MEM_OUT_OF_POINTERS_ID = 249;
constexpr int TEXT_MEM_CAPTION_ID = 250;
constexpr int TEXT_MEM_ALLOC_FAILED_ID = 251;
constexpr int TEXT_MEM_NO_CONTROL_BLOCK_ID = 252;
constexpr int TEXT_MEM_CORRUPTED_ID = 253;
constexpr int TEXT_SHUTDOWN_OVERFLOW_ID = 254;
constexpr int TEXT_SHUTDOWN_CAPTION_ID = 255;
constexpr int TEXT_MEM_LEAKS_ID = 256;         // "%1" blocks, "%2" the dump file
constexpr int TEXT_MEM_FREED_TWICE_ID = 257;   // "%08X" the block
constexpr int TEXT_MEM_NO_MCB_ID = 258;        // "%08X" the block
constexpr int TEXT_OUT_OF_MEMORY_ID = 259;     // a failed allocation
constexpr int TEXT_UNKNOWN_FUNCTION_ID = 278;  // "%1" the caller, "%2" the name

// The renderer.
constexpr int TEXT_DEVICE_NOT_CREATED_ID = 465;  // "%1" the adapter
constexpr int TEXT_DEVICE_REQUIREMENT_ID = 466;  // "%1" the adapter, "%2" what it lacks
constexpr int TEXT_TEXTURE_CAPTION_ID = 646;
constexpr int TEXT_TEXTURE_NOT_CREATED_ID = 651;
constexpr int TEXT_DEVICE_NOT_AVAILABLE_ID = 1888;

// Operating system names and the version line ("%1.%2" the version, "%3" the service pack).
constexpr int TEXT_OS_WINDOWS_9X_ID = 393;
constexpr int TEXT_OS_WINDOWS_95_ID = 394;
constexpr int TEXT_OS_WINDOWS_98_ID = 395;
constexpr int TEXT_OS_WINDOWS_ME_ID = 396;
constexpr int TEXT_OS_WINDOWS_NT_ID = 397;
constexpr int TEXT_OS_WINDOWS_NT4_ID = 398;
constexpr int TEXT_OS_WINDOWS_2000_ID = 399;
constexpr int TEXT_OS_WINDOWS_XP_ID = 400;
constexpr int TEXT_OS_VERSION_ID = 401;

// Times of day in file lists.
constexpr int TEXT_AM_ID = 828;
constexpr int TEXT_PM_ID = 829;

// Display names of the eight languages follow this id.
constexpr int TEXT_LANGUAGE_NAME_ID = 917;

// The program: the line of the about box and the start-up picture, the name
// a new default profile is given, and the start-up picture's version line.
constexpr int TEXT_ABOUT_ID = 720;
constexpr int TEXT_DEFAULT_PROFILE_NAME_ID = 721;
constexpr int TEXT_SPLASH_VERSION_ID = 803;

// Joining a game: the refusals by code, the text for any other code ("%i"
// the code) and the name a joining player without one is given.
constexpr int TEXT_JOIN_REFUSED_ID = 280;
constexpr int TEXT_JOIN_WRONG_PASSWORD_ID = 281;
constexpr int TEXT_JOIN_HOST_NOT_FOUND_ID = 282;
constexpr int TEXT_JOIN_PASSWORD_WRONG_ID = 283;
constexpr int TEXT_JOIN_GAME_FULL_ID = 284;
constexpr int TEXT_JOIN_GAME_STARTED_ID = 285;
constexpr int TEXT_JOIN_VERSION_ID = 286;
constexpr int TEXT_JOIN_REFUSED_CODE_ID = 287;
constexpr int TEXT_JOIN_NAME_TAKEN_ID = 804;
constexpr int TEXT_JOIN_DATA_DIFFERS_ID = 1721;
constexpr int TEXT_DEFAULT_PLAYER_NAME_ID = 957;

// In-game messages.
constexpr int TEXT_GAME_SAVED_ID = 159;     // announced after the quick save's name
constexpr int TEXT_TEAM_DEFEATED_ID = 390;  // "%s" the team
constexpr int TEXT_UNIT_CAP_REACHED_ID = 604;
constexpr int TEXT_OUT_OF_STEP_ID = 1800;
// Another team's defeat, by the reason of its concession 0 .. 3 ("%s" the team).
constexpr int TEXT_CONCEDE_FIRST_ID = 1801;

// The system alerts' lines (game/ui/sysmsg).
constexpr int TEXT_ALERT_MINE_EMPTY_ID = 1823;
constexpr int TEXT_ALERT_BUILDING_ATTACKED_ID = 1824;
constexpr int TEXT_ALERT_TROOPS_ATTACKED_ID = 1825;
constexpr int TEXT_ALERT_KEST_ATTACKED_ID = 1826;
constexpr int TEXT_ALERT_KNIGHT_ATTACKED_ID = 1827;
constexpr int TEXT_ALERT_BUILDING_FINISHED_ID = 1828;
constexpr int TEXT_ALERT_UNIT_READY_ID = 1829;
constexpr int TEXT_ALERT_REINFORCEMENTS_ID = 1830;
constexpr int TEXT_ALERT_BUILDING_UPGRADE_ID = 1831;
constexpr int TEXT_ALERT_RESEARCH_DONE_ID = 1832;
constexpr int TEXT_ALERT_KEST_FALLEN_ID = 1833;
constexpr int TEXT_ALERT_ENEMY_KEST_FALLEN_ID = 1834;
constexpr int TEXT_ALERT_KNIGHT_FALLEN_ID = 1835;
constexpr int TEXT_ALERT_ENEMY_KNIGHT_FALLEN_ID = 1836;
constexpr int TEXT_ALERT_NEW_OBJECTIVE_ID = 1837;
constexpr int TEXT_ALERT_ALLY_ATTACKED_ID = 1838;
constexpr int TEXT_ALERT_BUILDING_LOST_ID = 1839;
constexpr int TEXT_ALERT_BUILDING_CAPTURED_ID = 1840;
constexpr int TEXT_ALERT_LOW_PLAT_ID = 1841;

// The front end's word for a menu button whose screen is not built yet.
constexpr int TEXT_SCREEN_NOT_BUILT_ID = 13;

// The online service: realm results 0 .. 44 (418 + code), the text of any
// other code ("%d"), and the lobby's chat lines of the adapter's replies.
constexpr int TEXT_REALM_RESULT_FIRST_ID = 418;
constexpr int TEXT_REALM_RESULT_LAST_ID = 462;
constexpr int TEXT_REALM_RESULT_OTHER_ID = 463;
constexpr int TEXT_TARN_MESSAGE_SENT_ID = 821;      // "%1" handle, "%2" text
constexpr int TEXT_TARN_MESSAGE_FAILED_ID = 822;    // "%1" handle, "%2" result text
constexpr int TEXT_TARN_FRIEND_ADDED_ID = 823;      // "%s" name
constexpr int TEXT_TARN_FRIEND_NOT_ADDED_ID = 824;  // "%1" name, "%2" result text
constexpr int TEXT_TARN_FRIEND_REMOVED_ID = 825;    // "%s" name
constexpr int TEXT_TARN_FRIEND_NOT_REMOVED_ID = 826;
constexpr int TEXT_TARN_IGNORE_ADDED_ID = 1730;  // "%s" name
constexpr int TEXT_TARN_IGNORE_NOT_ADDED_ID = 1731;
constexpr int TEXT_TARN_IGNORE_REMOVED_ID = 1732;
