// The three screens between the main menu and the online service: the terms
// of service (shown until the profile has accepted them once), the login and
// the account creation. Passwords are kept in the login buffer of the online
// actions only: the password fields show stars, and their texts (and the
// edit boxes' shared copy) are cleared once an action takes them and
// whenever the screen hides.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RWin;
struct RWinDesc;

// Account screen (slot 12) ids.
enum : int {
    ACCOUNT_USER = 58,
    ACCOUNT_PASSWORD = 59,
    ACCOUNT_PASSWORD_AGAIN = 60,
    ACCOUNT_THIRD = 61,
    ACCOUNT_MONTH = 62,
    ACCOUNT_DAY = 72,
    ACCOUNT_YEAR = 73,
    ACCOUNT_LABEL = 54,
    ACCOUNT_CREATE = 64,
    ACCOUNT_BACK = 6,
    ACCOUNT_QUIT = 5,
};
// Login screen (slot 13) ids.
enum : int {
    LOGIN_USER = 69,
    LOGIN_PASSWORD = 46,
    LOGIN_BUTTON = 52,
    LOGIN_CREATE_ACCOUNT = 57,
    LOGIN_BACK = 6,
    LOGIN_INFO = 1005,
    LOGIN_LABEL = 54,
};
// Terms screen (slot 14) ids.
enum : int { TERMS_LIST = 200, TERMS_ACCEPT = 201, TERMS_DECLINE = 202 };

// The most of a text file the terms and the message of the day read.
constexpr int TARNSCREENS_FILE_MOST = 256 * 1024;

int64_t frontend_CreateAccountProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t frontend_LoginProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t frontend_TermsProc(RWin* window, uint32_t message, int64_t a, int64_t b);

// Checks the account fields in order and shows the first complaint: 1 valid.
int frontend_ValidateAccountForm(RWin* screen);
// The text id of the first complaint about the fields (0: none), with the
// date of today given.
int frontend_CheckAccountFields(const char* user, const char* password, const char* again, const char* third,
                                const char* month, const char* day, const char* year, int todayYear, int todayMonth,
                                int todayDay);
// Sends the account request (the starter of the account action): 1 sent.
int frontend_SubmitAccountForm(RWin* screen);
// Empties label 54 and every field.
void frontend_ClearAccountForm(RWin* screen);
// The request was refused: the passwords go, the rest stays for a retry.
void frontend_AccountRefused(RWin* screen);

// Reads at most TARNSCREENS_FILE_MOST bytes of a text file; *cut is set when
// the file was longer. Empty (and *found 0) when there is no file.
std::string frontend_ReadTextFile(const char* path, int* found, int* cut);
// Fills a list box with the text wrapped to the width, one item a line.
void frontend_FillWrappedList(RWin* list, const char* text, int font, int width);

// A child control at its place with the asked size; the interface picture
// when it exists.
RWin* frontend_MakeControl(RWin* parent, int kind, int id, uint32_t flags, int x, int y, int w, int h,
                           const char* bitmap, const RWinDesc* extra = nullptr);

// The texts of these screens.
enum : int {
    TEXT_TARN_QUIT_ID = 15,
    TEXT_TARN_BACK_ID = 18,
    TEXT_TARN_LOGIN_ID = 45,
    TEXT_TARN_CREATE_ACCOUNT_ID = 47,
    TEXT_TARN_CREATE_ID = 49,
    TEXT_TARN_LOGIN_TITLE_ID = 87,
    TEXT_TARN_ACCOUNT_TITLE_ID = 90,
    TEXT_TARN_NO_TEXT_ID = 93,  // the terms list's filler when there is no file
    TEXT_TARN_TERMS_TITLE_ID = 94,
    TEXT_TARN_NO_INFO_ID = 560,
    TEXT_TARN_NEED_USER_ID = 605,
    TEXT_TARN_NEED_PASSWORD_ID = 606,
    TEXT_TARN_NEED_AGAIN_ID = 607,
    TEXT_TARN_MISMATCH_ID = 608,
    TEXT_TARN_NEED_THIRD_ID = 609,
    TEXT_TARN_BAD_MONTH_ID = 610,
    TEXT_TARN_BAD_DAY_ID = 611,
    TEXT_TARN_BAD_YEAR_ID = 612,
    TEXT_TARN_FIELD_LABEL_ID = 613,  // 613-617
    TEXT_TARN_ACCOUNT_NOTE_ID = 618,
    TEXT_TARN_BAD_USER_ID = 728,
    TEXT_TARN_BAD_PASSWORD_ID = 729,
    TEXT_TARN_TOO_YOUNG_ID = 730,
    TEXT_TARN_DECLINE_ID = 742,
    TEXT_TARN_ACCEPT_ID = 743,
    TEXT_TARN_TERMS_NOTE_ID = 744,
    TEXT_TARN_LOGIN_INFO_ID = 925,
};
