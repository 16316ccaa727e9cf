/*
tarnscreens.cpp

The terms of service, login and account creation screens (see tarnscreens.h).

The birth date is read digit by digit, never with atoi: a month from 1 to 12,
a day that exists in that month (29 February only in leap years) and a year
of four digits that has come; anything else names the field to mend. The age
is counted from today's local date: a player whose thirteenth birthday is
today may make an account.

A password is typed into a password edit box (stars only), committed into the
online actions' login buffer, and taken from every other place at once: the
field's text goes when the action starts and when the screen hides.
*/
#include "game/frontend/tarnscreens.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "game/frontend/fetrace.h"
#include "game/frontend/frontend.h"
#include "game/frontend/imports.h"
#include "game/frontend/options.h"
#include "game/frontend/tarnaction.h"
#include "game/online/tarn.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinedit.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwinutil.h"
#include "shared/core/error.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/playerprofile.h"

namespace {
// Builds and runs three windows through message procedures: on create a procedure makes its child
// controls, on show it refreshes them, on draw it paints captions over the default drawing, and on
// command it acts on the id of the control that sent it. Text being typed reaches its field when
// the edit box loses the focus, so code that reads or wipes fields drops the focus first. The
// procedures share the current player profile, the login password buffer and the front end state.
// Account creation goes from validation to the started action and then to the submit function,
// which sends the form.
constexpr uint32_t kFieldText = 0xFF544022;
constexpr uint32_t kFieldBackground = 0x00FFFFFF;
constexpr uint32_t kTitleColour = 0xFF1B3247;
constexpr uint32_t kHotKeyColour = 0xFFC86414;
constexpr uint32_t kOutline = 0xFF000000;
constexpr const char* kEditBitmap = "Combo_Edit_Box.tga";
constexpr const char* kLongButton = "button_long.tga";
constexpr const char* kMediumButton = "button_medium.tga";
constexpr int kButtonWidth = 160, kButtonHeight = 32;
constexpr int kMediumWidth = 128;
constexpr int kCutNoteLines = 1;
constexpr const char* kTermsFile = "termsofservice.txt";

// ---------------------------------------------------------------- helpers

RWin* MakeEdit(RWin* screen, int id, int x, int y, int w, int h, int font, int tabOrder, int maxLength, uint32_t style,
               uint32_t textFlags) {
    RWinDesc extra = {};
    extra.font = font;
    extra.textColour = kFieldText;
    extra.backgroundColour = kFieldBackground;
    extra.tabOrder = tabOrder;
    extra.style = style;
    extra.textFlags = textFlags;
    RWin* edit = frontend_MakeControl(screen, RWIN_KIND_EDIT, id, 3, x, y, w, h, kEditBitmap, &extra);
    // The length limit is sent as a message after creation, so a control that could not be made is
    // skipped and the null goes back to the caller.
    if (edit) rwin_SendMessage(edit, RWM_EDIT_SETMAXLEN, maxLength, 0);
    return edit;
}

// The caption is formatted into the descriptor before creation, with its hot key in a colour of
// its own. The width asked for here yields to the picture's size, because frontend_MakeControl
// creates buttons without the forced size.
RWin* MakeButton(RWin* screen, int id, int textId, int x, int y, const char* bitmap, int width) {
    RWinDesc extra = {};
    extra.font = 8;
    extra.textColour = kFieldText;
    extra.style = RWIN_BS_PULSEHOVER;
    options_FormatCaption(extra.text, sizeof extra.text, textId, kHotKeyColour);
    return frontend_MakeControl(screen, RWIN_KIND_BUTTON, id, RWF_VISIBLE, x, y, width, kButtonHeight, bitmap, &extra);
}

RWin* MakeList(RWin* screen, int id, int x, int y, int w, int h) {
    RWinDesc extra = {};
    extra.font = 5;
    extra.textColour = kFieldText;
    extra.itemColour = frontend_ListItemColour;
    extra.selectionDrawer = frontend_ListDrawSelection;
    return frontend_MakeControl(screen, RWIN_KIND_LISTBOX, id, RWF_VISIBLE, x, y, w, h, nullptr, &extra);
}

// Overwrites the whole array, not just the part before the terminator, so the tail of a longer
// earlier text goes too. The volatile pointer keeps the compiler from dropping the writes as dead
// stores.
void WipeText(RWin* window) {
    if (!window) return;
    volatile char* p = window->text;
    for (size_t i = 0; i < sizeof window->text; i++) p[i] = 0;
}

// A field loses what it held: its text, and the focus (whose shared copy
// the edit box wipes as it commits).
void WipePasswordField(RWin* screen, int id) {
    RWin* field = rwin_GetChildByID(screen, id);
    if (!field) return;
    // The focus has to go before the text is wiped: losing it commits what is being typed, and a
    // commit after the wipe could bring the characters back. That commit can also reach the
    // screen's command handler, so callers that clear the login buffer as well do so after this
    // call.
    if (rwin_GetFocus() == field) rwin_SetFocus(nullptr);
    WipeText(field);
}

// A missing control reads as an empty field, so the checks report it like one left blank. The
// pointer leads into the window's own text array: use it before the field is wiped or edited.
const char* FieldText(RWin* screen, int id) {
    RWin* field = rwin_GetChildByID(screen, id);
    return field ? field->text : "";
}

// Ordinary fields take the same path as passwords, because they too must lose the focus before
// their text is emptied.
void ClearField(RWin* screen, int id) { WipePasswordField(screen, id); }

// The frame lies two pixels outside the list on each side, hence the 4 added to width and height.
// The scroll bar is a child of the list, so its frame is drawn in the list's coordinates, and only
// while the bar is visible.
void Outline(RWin* screen, RWin* list) {
    if (!list) return;
    rwin_DrawRectOutline(screen, list->x - 2, list->y - 2, list->width + 4, list->height + 4, kOutline);
    RWin* bar = rwin_GetChildByID(list, RWIN_LB_SCROLLBAR_ID);
    if (bar && (bar->flags & RWF_VISIBLE))
        rwin_DrawRectOutline(list, bar->x, bar->y, bar->width, bar->height, kOutline);
}

// Digits only, at most the count given: the value, or -1.
int ReadNumber(const char* text, int mostDigits) {
    if (!text || !*text) return -1;
    int value = 0, digits = 0;
    for (const char* p = text; *p; p++) {
        // The digit count is tested before the value grows, so with the limits of 2 and 4 used
        // here the sum cannot overflow. With a limit of 2, "07" gives 7, while "007", "-1" and "1
        // " give -1. The cast is needed because isdigit is undefined for negative char values.
        if (!isdigit((unsigned char)*p) || ++digits > mostDigits) return -1;
        value = value * 10 + (*p - '0');
    }
    return value;
}

// Century years count only when divisible by 400: 2000 is a leap year, 1900 is not, 2024 is.
bool LeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be known to lie in 1 to 12, since it indexes the table directly. February
// 2023 gives 28 and February 2024 gives 29.
int DaysIn(int month, int year) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

// struct tm counts years from 1900 and months from 0, so both are shifted to the calendar numbers
// the birth date is typed in.
void Today(int* year, int* month, int* day) {
    time_t now = time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    *year = local.tm_year + 1900;
    *month = local.tm_mon + 1;
    *day = local.tm_mday;
}

void Complain(int textId) { fetrace_MessageBox(text_GetText(textId)); }

void CentreInParent(RWin* window) {
    if (window && window->parent) rwin_CenterWindow(window, window->parent);
}
}  // namespace

// ---------------------------------------------------------------- shared by the online screens

RWin* frontend_MakeControl(RWin* parent, int kind, int id, uint32_t flags, int x, int y, int w, int h,
                           const char* bitmap, const RWinDesc* extra) {
    // Works on a copy, so the caller's descriptor stays as it was. The placement is written after
    // the copy and therefore wins over position, id or flags set in the extra descriptor.
    RWinDesc desc = extra ? *extra : RWinDesc{};
    frontend_PlaceDesc(&desc, parent, id, flags, x, y, w, h, bitmap);
    // A button takes its picture's size; everything else the asked one.
    return rwin_CreateSized(kind, &desc, kind != RWIN_KIND_BUTTON);
}

// Both out parameters are optional and are reset first, so they are valid on the early return as
// well. An empty file and a missing one both give an empty string; only *found tells them apart.
std::string frontend_ReadTextFile(const char* path, int* found, int* cut) {
    if (found) *found = 0;
    if (cut) *cut = 0;
    std::string text;
    FILE* file = path ? fopen(path, "rb") : nullptr;
    if (!file) return text;
    if (found) *found = 1;
    // The string is sized to the limit to serve as the read buffer, then shrunk to the bytes that
    // arrived.
    text.resize(TARNSCREENS_FILE_MOST);
    size_t n = fread(&text[0], 1, TARNSCREENS_FILE_MOST, file);
    text.resize(n);
    // A full buffer alone does not prove that the file was cut: a file of exactly 256 KiB fills it
    // too. Reading one more byte settles it, since EOF there means nothing was left out.
    if (n == (size_t)TARNSCREENS_FILE_MOST && fgetc(file) != EOF) {
        if (cut) *cut = 1;
        REPORT(ERROR_LEVEL_WARNING, "\"%s\" is longer than %d KiB; only its start is shown", path,
               TARNSCREENS_FILE_MOST / 1024);
    }
    fclose(file);
    // A stray terminator would end the text early; it reads as a space.
    for (char& c : text)
        if (c == 0) c = ' ';
    return text;
}

// Line by line, each wrapped on its own: one wrap holds a page, a file many.
void frontend_FillWrappedList(RWin* list, const char* text, int font, int width) {
    // The list is cleared before the text is looked at, so a null text leaves it empty and a
    // repeated call replaces the old items instead of adding to them.
    if (!list) return;
    rwin_SendMessage(list, RWM_LB_CLEAR, 0, 0);
    if (!text) return;
    const char* p = text;
    std::string line;
    while (*p) {
        const char* end = strchr(p, '\n');
        // The length n is taken before the carriage return is stripped and before the line is
        // shortened, and p later advances by this n. The loop thus steps over the whole source
        // line whatever was done to the copy.
        size_t n = end ? (size_t)(end - p) : strlen(p);
        line.assign(p, n);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The wrap's own buffer bounds what one call takes.
        if (line.size() > RWIN_WRAP_BUFFER / 2) line.resize(RWIN_WRAP_BUFFER / 2);
        // Blank lines skip the wrap and become an empty item, which keeps the gaps between
        // paragraphs: "a\n\nb" fills three items. A newline at the very end adds none, because the
        // loop stops at the terminator.
        if (line.empty()) {
            rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t) "", 0);
        } else {
            const RWinWrapLayout* wrap = rwin_WrapText(font, line.c_str(), width, 0);
            // If the wrap yields nothing, the line is added as it is, so its text still appears in
            // the list.
            if (wrap && wrap->lineCount > 0) {
                for (int i = 0; i < wrap->lineCount; i++)
                    rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)wrap->lines[i], 0);
            } else {
                rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)line.c_str(), 0);
            }
        }
        p += n;
        if (*p == '\n') p++;
    }
}

// ---------------------------------------------------------------- account creation

int frontend_CheckAccountFields(const char* user, const char* password, const char* again, const char* third,
                                const char* month, const char* day, const char* year, int todayYear, int todayMonth,
                                int todayDay) {
    // The checks follow a fixed order and stop at the first complaint, so the player mends one
    // field at a time. Null counts as empty throughout.
    if (!user || !*user) return TEXT_TARN_NEED_USER_ID;
    for (const char* p = user; *p; p++)
        if (!isalnum((unsigned char)*p)) return TEXT_TARN_BAD_USER_ID;
    if (!password || !*password) return TEXT_TARN_NEED_PASSWORD_ID;
    for (const char* p = password; *p; p++)
        if (!isalnum((unsigned char)*p) && *p != '-' && *p != '_') return TEXT_TARN_BAD_PASSWORD_ID;
    if (!again || !*again) return TEXT_TARN_NEED_AGAIN_ID;
    // Compared after both entries are known to be filled, so an empty second entry gets its own
    // message rather than the mismatch one. The comparison is exact, including case.
    if (strcmp(password, again) != 0) return TEXT_TARN_MISMATCH_ID;
    if (!third || !*third) return TEXT_TARN_NEED_THIRD_ID;
    int m = ReadNumber(month, 2);
    // This must come before any call of DaysIn, which uses the month as a table index.
    if (m < 1 || m > 12) return TEXT_TARN_BAD_MONTH_ID;
    int y = ReadNumber(year, 4);
    // The length is tested apart from the value because ReadNumber accepts shorter numbers: "99"
    // reads as 99 but is not a four digit year.
    bool yearShape = year && strlen(year) == 4;
    int d = ReadNumber(day, 2);
    // The day is checked against the year only once the year is sound.
    if (d < 1 || d > DaysIn(m, yearShape && y > 0 ? y : 2000)) return TEXT_TARN_BAD_DAY_ID;
    if (!yearShape || y < 0 || y > todayYear) return TEXT_TARN_BAD_YEAR_ID;
    if (d > DaysIn(m, y)) return TEXT_TARN_BAD_DAY_ID;
    int age = todayYear - y;
    // Takes a year off when the birthday has not yet come this year. With today 10 May 2024, a
    // birth on 10 May 2011 gives 13 and passes; 11 May 2011 gives 13 - 1 = 12 and is too young; 1
    // June 2024 gives 0 - 1 = -1.
    if (todayMonth < m || (todayMonth == m && todayDay < d)) age--;
    if (age < 0) return TEXT_TARN_BAD_YEAR_ID;  // a date still to come this year
    if (age < 13) return TEXT_TARN_TOO_YOUNG_ID;
    return 0;
}

// Returns 0 with a message box for a complaint, but silently for a null screen. Nothing is sent or
// wiped here, so after a complaint the fields keep their text for correction.
int frontend_ValidateAccountForm(RWin* screen) {
    if (!screen) return 0;
    rwin_SetFocus(nullptr);  // what is being typed counts
    int year = 0, month = 0, day = 0;
    Today(&year, &month, &day);
    int complaint = frontend_CheckAccountFields(
        FieldText(screen, ACCOUNT_USER), FieldText(screen, ACCOUNT_PASSWORD), FieldText(screen, ACCOUNT_PASSWORD_AGAIN),
        FieldText(screen, ACCOUNT_THIRD), FieldText(screen, ACCOUNT_MONTH), FieldText(screen, ACCOUNT_DAY),
        FieldText(screen, ACCOUNT_YEAR), year, month, day);
    if (!complaint) return 1;
    Complain(complaint);
    return 0;
}

int frontend_SubmitAccountForm(RWin* screen) {
    if (!screen) return 0;
    // Ten characters at most plus the terminator, as in "02/29/2004": the precisions in the format
    // bound each part, so the buffer cannot be overrun. Single digits are not padded, so 2, 9 and
    // 2004 give "2/9/2004".
    char date[12];
    snprintf(date, sizeof date, "%.2s/%.2s/%.4s", FieldText(screen, ACCOUNT_MONTH), FieldText(screen, ACCOUNT_DAY),
             FieldText(screen, ACCOUNT_YEAR));
    PlayerProfile* profile = playerprofile_GetCurrent();
    str_SafeCopy(profile->accountName, FieldText(screen, ACCOUNT_USER), sizeof profile->accountName);
    // The login that follows a created account sends the same password.
    frontend_SetLoginPassword(FieldText(screen, ACCOUNT_PASSWORD));
    // The password is sent from the login buffer, so that buffer has to be filled first. The field
    // wipes come after the call, because the field texts are read up to this point.
    int sent = tarn_CreateAccount(FieldText(screen, ACCOUNT_USER), frontend_PeekLoginPassword(),
                                  FieldText(screen, ACCOUNT_THIRD), date, nullptr, frontend_GetData()->onlineRequest);
    WipePasswordField(screen, ACCOUNT_PASSWORD);
    WipePasswordField(screen, ACCOUNT_PASSWORD_AGAIN);
    // With no request under way, no login will follow to use the password, so the buffer is
    // emptied at once. After a successful send it has to stay filled.
    if (!sent) frontend_ClearLoginPassword();
    return sent;
}

void frontend_ClearAccountForm(RWin* screen) {
    if (!screen) return;
    if (RWin* label = rwin_GetChildByID(screen, ACCOUNT_LABEL)) label->text[0] = 0;
    const int fields[] = {ACCOUNT_USER, ACCOUNT_PASSWORD, ACCOUNT_PASSWORD_AGAIN, ACCOUNT_THIRD, ACCOUNT_MONTH,
                          ACCOUNT_DAY,  ACCOUNT_YEAR};
    // The wipe drops the focus from whichever field holds it, so no half-typed entry survives into
    // the cleared form.
    for (int id : fields) ClearField(screen, id);
}

// Also called when the account screen hides. It leaves the login buffer alone, since the login
// that follows a created account still needs it.
void frontend_AccountRefused(RWin* screen) {
    WipePasswordField(screen, ACCOUNT_PASSWORD);
    WipePasswordField(screen, ACCOUNT_PASSWORD_AGAIN);
}

int64_t frontend_CreateAccountProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        RWinDesc label = {};
        label.parent = window;
        label.id = ACCOUNT_LABEL;
        rwin_CreateWindow(RWIN_KIND_LABEL, &label);
        struct Field {
            int id, x, y, w, tab, most;
            uint32_t style;
        };
        // The rows are 25 apart, in step with the captions drawn under RWM_DRAW: field tops at 93,
        // 118, 143, 168 and 193 have their captions at 102 to 202, 9 lower each. Month, day and
        // year share the last row. Move a row in both places.
        const Field fields[] = {
            {ACCOUNT_USER, 237, 93, 150, 1, 32, 0},
            {ACCOUNT_PASSWORD, 237, 118, 150, 2, 16, RWIN_ES_PASSWORD},
            {ACCOUNT_PASSWORD_AGAIN, 237, 143, 150, 3, 16, RWIN_ES_PASSWORD},
            {ACCOUNT_THIRD, 237, 168, 150, 5, 64, 0},
            {ACCOUNT_MONTH, 237, 193, 30, 6, 3, 0},
            {ACCOUNT_DAY, 277, 193, 30, 7, 3, 0},
            {ACCOUNT_YEAR, 317, 193, 60, 8, 5, 0},
        };
        for (const Field& f : fields) MakeEdit(window, f.id, f.x, f.y, f.w, 20, 2, f.tab, f.most, f.style, 0);
        MakeButton(window, ACCOUNT_CREATE, TEXT_TARN_CREATE_ID, 118, 274, kLongButton, kButtonWidth);
        if (RWin* back = MakeButton(window, ACCOUNT_BACK, TEXT_TARN_BACK_ID, 118, 329, kLongButton, kButtonWidth))
            back->secondHotKey = 27;
        MakeButton(window, ACCOUNT_QUIT, TEXT_TARN_QUIT_ID, 118, 384, kLongButton, kButtonWidth);
        CentreInParent(window);
        break;
    }
    case RWM_SHOW:
        if (a == RWIN_SHOW) {
            CentreInParent(window);
            frontend_ClearAccountForm(window);
        } else if (a == RWIN_HIDE) {
            frontend_AccountRefused(window);
        }
        break;
    case RWM_DRAW: {
        // The default drawing runs first so the captions land on top of it. Returning 1 then keeps
        // the call at the end of the procedure from drawing the window a second time.
        rwin_DefWindowProc(window, message, a, b);
        rwin_EnableWindow(rwin_GetChildByID(window, ACCOUNT_CREATE), 1);
        rwin_DrawText(window, 8, text_GetText(TEXT_TARN_ACCOUNT_TITLE_ID), 224, 32, kFieldText, 5);
        for (int k = 0; k < 5; k++)
            rwin_DrawText(window, 8, text_GetText(TEXT_TARN_FIELD_LABEL_ID + k), 49, 102 + 25 * k, kFieldText, 4);
        rwin_DrawText(window, 8, text_GetText(TEXT_TARN_ACCOUNT_NOTE_ID), 49, 218, kFieldText, 4);
        return 1;
    }
    case RWM_COMMAND:
        switch (a) {
        case ACCOUNT_CREATE:
            // Validation commits the field being typed before it reads the form, so the action
            // starts from the same texts that were checked.
            if (frontend_ValidateAccountForm(window)) frontend_StartTarnAction(TARNACTION_CREATE_ACCOUNT, 0, nullptr);
            return 1;
        case ACCOUNT_BACK: frontend_ShowScreen(FRONTEND_SCREEN_LOGIN); return 1;
        case ACCOUNT_QUIT: frontendimports_Get()->requestQuit(); return 1;
        default: break;
        }
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// ---------------------------------------------------------------- login

int64_t frontend_LoginProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        // The user field and the info list keep fixed places from the top, while the buttons are
        // placed from the bottom edge and follow the window's height.
        MakeEdit(window, LOGIN_USER, 210, 201, 200, 20, 5, 1, 32, 0, 4);
        MakeEdit(window, LOGIN_PASSWORD, 210, 231, 200, 20, 5, 2, 16, RWIN_ES_PASSWORD | RWIN_ES_ENTERTOPARENT, 4);
        MakeButton(window, LOGIN_BUTTON, TEXT_TARN_LOGIN_ID, 118, window->height - 195, kLongButton, kButtonWidth);
        MakeButton(window, LOGIN_CREATE_ACCOUNT, TEXT_TARN_CREATE_ACCOUNT_ID, 118, window->height - 132, kLongButton,
                   kButtonWidth);
        if (RWin* back =
                MakeButton(window, LOGIN_BACK, TEXT_TARN_BACK_ID, 118, window->height - 70, kLongButton, kButtonWidth))
            back->secondHotKey = 27;
        RWin* info = MakeList(window, LOGIN_INFO, 40, 105, window->width - 80, 90);
        const char* text = text_GetText(TEXT_TARN_LOGIN_INFO_ID);
        if (!text || !*text) text = text_GetText(TEXT_TARN_NO_INFO_ID);
        if (info) frontend_FillWrappedList(info, text, 5, info->width - 20);
        RWinDesc label = {};
        label.parent = window;
        label.id = LOGIN_LABEL;
        str_SafeCopy(label.text, "NULL", sizeof label.text);
        rwin_CreateWindow(RWIN_KIND_LABEL, &label);
        break;
    }
    case RWM_SHOW:
        if (a == RWIN_SHOW) {
            CentreInParent(window);
            rwin_SetWindowText(rwin_GetChildByID(window, LOGIN_USER), playerprofile_GetCurrent()->accountName);
            WipePasswordField(window, LOGIN_PASSWORD);
            // The focus is set last: wiping the password field takes the focus away if that field
            // holds it.
            rwin_SetFocus(rwin_GetChildByID(window, LOGIN_PASSWORD));
        } else if (a == RWIN_HIDE) {
            // Clears the field but not the login buffer, because a login or account action may
            // still be using the password while this screen hides.
            WipePasswordField(window, LOGIN_PASSWORD);
        }
        break;
    case RWM_DRAW: {
        rwin_DefWindowProc(window, message, a, b);
        Outline(window, rwin_GetChildByID(window, LOGIN_INFO));
        rwin_DrawWrappedText(window, 5, text_GetText(TEXT_TARN_TERMS_NOTE_ID + 0), window->width / 2, 90,
                             window->width - 80, 0, kFieldText, 5);
        rwin_DrawText(window, 9, text_GetText(TEXT_TARN_LOGIN_TITLE_ID), window->width / 2, 26, kTitleColour, 5);
        RWin* user = rwin_GetChildByID(window, LOGIN_USER);
        RWin* password = rwin_GetChildByID(window, LOGIN_PASSWORD);
        if (user) rwin_DrawText(window, 5, text_GetText(TEXT_TARN_FIELD_LABEL_ID), 35, user->y + 9, kFieldText, 4);
        if (password)
            rwin_DrawText(window, 5, text_GetText(TEXT_TARN_FIELD_LABEL_ID + 1), 35, password->y + 9, kFieldText, 4);
        return 1;
    }
    case RWM_COMMAND:
        switch (a) {
        // Field ids arrive here when an edit box commits. The name goes straight into the current
        // profile, and the next show of this screen fills the field from there.
        case LOGIN_USER: {
            PlayerProfile* profile = playerprofile_GetCurrent();
            str_SafeCopy(profile->accountName, FieldText(window, LOGIN_USER), sizeof profile->accountName);
            return 1;
        }
        case LOGIN_PASSWORD: frontend_SetLoginPassword(FieldText(window, LOGIN_PASSWORD)); return 1;
        case LOGIN_BUTTON:
            // The commit has to come before the wipe: it sends the password through the
            // LOGIN_PASSWORD case into the login buffer. Wiping first would hand an empty password
            // to the action.
            rwin_SetFocus(nullptr);  // commits both fields
            WipePasswordField(window, LOGIN_PASSWORD);
            frontend_StartTarnAction(TARNACTION_LOGIN, 0, nullptr);
            return 1;
        case LOGIN_CREATE_ACCOUNT:
            WipePasswordField(window, LOGIN_PASSWORD);
            // Cleared after the field wipe, since dropping the focus there may commit the typed
            // password into this buffer once more. The back button keeps the same order.
            frontend_ClearLoginPassword();
            frontend_ShowScreen(FRONTEND_SCREEN_CREATE_ACCOUNT);
            return 1;
        case LOGIN_BACK:
            WipePasswordField(window, LOGIN_PASSWORD);
            frontend_ClearLoginPassword();
            frontend_StartTarnAction(TARNACTION_DISCONNECT, 0, nullptr);
            frontend_ShowScreen(FRONTEND_SCREEN_MAIN);
            return 1;
        default: break;
        }
        break;
    case RWM_CHAR:
        // Enter from the password field, which has just committed itself.
        if (a == 13) {
            // Goes through the button's own command, so both ways of logging in share one path.
            // With no password held, Enter is swallowed and nothing starts.
            if (frontend_LoginPasswordHeld()) rwin_SendMessage(window, RWM_COMMAND, LOGIN_BUTTON, 0);
            return 1;
        }
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// ---------------------------------------------------------------- terms of service

int64_t frontend_TermsProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE:
        MakeList(window, TERMS_LIST, 40, 88, window->width - 77, 288);
        MakeButton(window, TERMS_ACCEPT, TEXT_TARN_ACCEPT_ID, 40, 390, kMediumButton, kMediumWidth);
        // Made at x = 0 and then moved, because a button's real width is known only after its
        // picture has set it. In a window 640 wide with a button of 128, it ends up at 640 - 40 -
        // 128 = 472.
        if (RWin* decline =
                MakeButton(window, TERMS_DECLINE, TEXT_TARN_DECLINE_ID, 0, 390, kMediumButton, kMediumWidth))
            rwin_MoveWindow(decline, window->width - 40 - decline->width, 390, decline->width, decline->height);
        break;
    case RWM_SHOW:
        if (a == RWIN_SHOW) {
            CentreInParent(window);
            RWin* list = rwin_GetChildByID(window, TERMS_LIST);
            int found = 0, cut = 0;
            // The file is read anew on each show, so a changed text appears the next time the
            // screen opens. A missing file gives the filler text, while an empty file leaves the
            // list empty.
            std::string text = frontend_ReadTextFile(kTermsFile, &found, &cut);
            if (!found) text = text_GetText(TEXT_TARN_NO_TEXT_ID);
            if (list) {
                frontend_FillWrappedList(list, text.c_str(), 5, list->width - 20);
                for (int i = 0; cut && i < kCutNoteLines; i++)
                    rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t) "[...]", 0);
            }
        }
        break;
    case RWM_DRAW: {
        rwin_DefWindowProc(window, message, a, b);
        // The title has words of its own: the filler text would read as if
        // the screen itself were missing.
        rwin_DrawWrappedText(window, 9, text_GetText(TEXT_TARN_TERMS_TITLE_ID), window->width / 2, 26,
                             window->width - 80, 0, kTitleColour, 5);
        Outline(window, rwin_GetChildByID(window, TERMS_LIST));
        return 1;
    }
    case RWM_COMMAND:
        switch (a) {
        case TERMS_ACCEPT: {
            // Acceptance is written to the profile and saved before the online flags are raised.
            // No screen is chosen here: this case just sets the flags in the shared front end
            // state. Declining stores nothing.
            playerprofile_GetCurrent()->termsAccepted = 1;
            playerprofile_SaveAllProfiles();
            FrontEndData* state = frontend_GetState();
            state->onlineMode = 1;
            state->patchCheckPending = 1;
            return 1;
        }
        case TERMS_DECLINE: frontend_ShowScreen(FRONTEND_SCREEN_MAIN); return 1;
        default: break;
        }
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}
