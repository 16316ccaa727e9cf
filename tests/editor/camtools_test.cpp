// The Camera Tools sheet driven as the user drives it: cameras created,
// named, deleted and lent to the 3D view, their sliders and edits, the
// lights table's page, and the camera states the map document keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/camtools.h"
#include "editor/objpalette.h"
#include "editor/objtype.h"
#include "editor/renderwnd.h"
#include "editor/terr.h"
#include "editor/terrobj.h"
#include "editor/undo.h"
#include "platform/win32/wincommdlg.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winrange.h"
#include "platform/win32/winsheet.h"
#include "platform/win32/winuser.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/objdef.h"
#include "shared/world/terrain.h"
#include "support/demo_texts.h"
#include "support/editor_defs.h"
#include "support/report_capture.h"

namespace {

using namespace editortest;
using testsupport::ReportCapture;

// Written by CaptureBox and read back by the tests that expect a message. SetUp clears lastBox and
// boxes but not lastCaption, so compare the caption only after a box has been shown in the same
// test.
std::string lastBox, lastCaption;
int boxes;
// Stands in for the real message box through camtools_SetMessageBox. It answers IDOK at once, so a
// test that provokes a message does not wait for a user, and it copies both strings because the
// pointers may not outlive the call.
int CaptureBox(HWND, const char* text, const char* caption, UINT) {
    lastBox = text;
    lastCaption = caption;
    boxes++;
    return IDOK;
}
void NoPause(unsigned) {}

// The buffer starts empty, so a control that yields no text compares equal to "". Text of 300
// characters or more would be cut to fit.
std::string Text(HWND page, int id) {
    char text[300] = "";
    GetDlgItemText(page, id, text, sizeof text);
    return text;
}
// Returns the slider's own units. The height sliders count hundredths, so 5.00 stands at 500,
// while the yaw and pitch sliders count whole degrees.
int Slider(HWND page, int id) { return (int)SendDlgItemMessage(page, id, TBM_GETPOS, 0, 0); }
int ListCount(HWND page, int id) { return (int)SendDlgItemMessage(page, id, LB_GETCOUNT, 0, 0); }

// Gives each test a new 64 x 64 map, an object list and a freshly made sheet. Tests act through
// the page's controls and then read the result from the camera states, the placed objects and the
// controls. The camera states and the definitions are global, so whatever a test changes there
// must be reset by SetUp or put back by TearDown.
class CamToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip comes before anything has been started. TearDown relies on that: it returns at
        // once for a skipped test, whose camera pointer is still null.
        if (!LoadDefinitions()) GTEST_SKIP() << "no demo definitions in " << ORU_RUN_DIR;
        ReportCapture::Start();
        ASSERT_TRUE(testsupport::LoadDemoTexts());
        ASSERT_TRUE(terr_Init());
        undo_SetPause(NoPause);
        // The object list, which lists the cameras' objects, needs a main window.
        WNDCLASSEX wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "CamToolsTestMain";
        RegisterClassEx(&wc);
        main = CreateWindowEx(0, "CamToolsTestMain", "main", WS_OVERLAPPED, 0, 0, 800, 900, nullptr, nullptr, nullptr,
                              nullptr);
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(objpalette_Create(main, 4, 4, nullptr, 0));
        ASSERT_TRUE(terr_NewMap(64, 64));
        objtype_Reset();
        // The demo set has no camera definition: one of its own stands in.
        camera = objdef_GetObjDefByID(kOakTree);
        str_SafeCopy(oldName, camera->name, sizeof oldName);
        // The definition must carry this name before camtools_ShowSheet runs. A later test gives
        // it another name, shows the sheet again and then expects Create to place nothing.
        str_SafeCopy(camera->name, "Editor Camera", sizeof camera->name);
        camtools_SetMessageBox(CaptureBox);
        boxes = 0;
        lastBox.clear();
        sheet = camtools_ShowSheet(nullptr, nullptr);
        ASSERT_NE(sheet, nullptr);
        page = camtools_GetCameraPage();
        ASSERT_NE(page, nullptr);
    }
    // The windows go first, the sheet before the object list and the list before its parent, and
    // the map and the text table they draw on go after them. The definition's name is put back
    // because the definitions are shared by the whole process. The dialog driver is reset here for
    // the lights test that installs one.
    void TearDown() override {
        if (IsSkipped()) return;
        camtools_DestroySheet();
        objpalette_Destroy();
        if (main) DestroyWindow(main);
        camtools_SetMessageBox(nullptr);
        str_SafeCopy(camera->name, oldName, sizeof camera->name);
        wincommdlg_SetDriver(nullptr, nullptr);
        terr_Shutdown();
        winuser_Shutdown();
        text_Shutdown();
        ReportCapture::Stop();
    }
    // Goes through the button on the current page handle, so a test that shows the sheet again
    // must fetch page anew before calling this.
    void Create() { windlg_UserClick(GetDlgItem(page, CAMTOOLS_CREATE_CAMERA)); }
    // Follows the state's terrIndex to the placed object. Use it only for a state that has one: a
    // new camera has an object for state 0, and its other states hold -1. The parameter camera is
    // an index and hides the fixture's definition pointer of the same name.
    const TerrObject* ObjectOf(int camera, int state = 0) {
        return terr_GetObject(camtools_GetState(camera, state)->terrIndex);
    }
    // Points into the definition table and is not owned here. SetUp edits the name in place, and
    // oldName holds what TearDown writes back.
    ObjDef* camera = nullptr;
    char oldName[32] = "";
    HWND main = nullptr, sheet = nullptr, page = nullptr;
};

TEST_F(CamToolsTest, TheSheetIsMadeHiddenWithoutItsButtonsAtTheScreensRightEdge) {
    char caption[64] = "";
    GetWindowText(sheet, caption, sizeof caption);
    EXPECT_STREQ(caption, "Camera Tools");
    EXPECT_FALSE(IsWindowVisible(sheet));
    for (int id : {(int)IDOK, (int)IDCANCEL, (int)IDAPPLY_SHEET}) EXPECT_EQ(GetDlgItem(sheet, id), nullptr) << id;
    EXPECT_EQ(GetWindowLongPtr(sheet, GWL_EXSTYLE) & WS_EX_CONTEXTHELP, 0);
    EXPECT_EQ(GetWindowStyle(sheet) & WS_SYSMENU, 0u);
    RECT r{};
    GetWindowRect(sheet, &r);
    EXPECT_EQ(r.top, 40);
    // The edge is computed from the metrics of the machine that runs the test. With a screen 1024
    // wide, an edge of 2 and a border of 1, it is 1024 - 2 * 3 + 4 = 1022.
    EXPECT_EQ((int)r.right,
              GetSystemMetrics(SM_CXSCREEN) - 2 * (GetSystemMetrics(SM_CXEDGE) + GetSystemMetrics(SM_CXBORDER)) + 4);
    EXPECT_EQ(camtools_GetCurrentCamera(), -1);
    // The labels come from the text table; the state combo lists ten states.
    EXPECT_EQ(Text(page, CAMTOOLS_CREATE_CAMERA), text_GetText(1494));
    EXPECT_EQ(SendDlgItemMessage(page, CAMTOOLS_CAMERA_STATE, CB_GETCOUNT, 0, 0), 10);
    char item[64] = "";
    // Index 9 is the last of the ten entries. Its label is the text, a colon and the index padded
    // to two digits.
    SendDlgItemMessage(page, CAMTOOLS_CAMERA_STATE, CB_GETLBTEXT, 9, (LPARAM)item);
    EXPECT_EQ(std::string(item), std::string(text_GetText(1507)) + ": 09");
}

TEST_F(CamToolsTest, TheFirstCameraIsNumberNoughtFiveAboveTheGround) {
    // Clears the flag that making the map may have left, so that the check further down can only
    // be met by Create.
    terr_ClearModified();
    const int undos = undo_GetCount(UNDO_STACK_UNDO);
    Create();
    ASSERT_EQ(camtools_GetCurrentCamera(), 0);
    const CamToolsState* s = camtools_GetState(0, 0);
    EXPECT_STREQ(s->name, "Untitled_#00");
    EXPECT_EQ(s->iris, 1);
    // Create fills in the starting values for all states of the camera, not just the one shown. A
    // pointAt of -1 means that the state follows no object.
    for (int st = 0; st < CAMTOOLS_STATES; st++) {
        EXPECT_EQ(camtools_GetState(0, st)->height, 5.0f) << st;
        EXPECT_EQ(camtools_GetState(0, st)->yaw, 90.0f) << st;
        EXPECT_EQ(camtools_GetState(0, st)->pointAt, -1) << st;
    }
    // Only the first state has an object.
    EXPECT_EQ(camtools_GetState(0, 1)->terrIndex, -1);
    const TerrObject* o = ObjectOf(0);
    ASSERT_TRUE(o && o->id == kOakTree);
    // A state's height is measured from the ground under the camera, while the object's position
    // is absolute. The terrain height has to be added before the two can be compared.
    EXPECT_FLOAT_EQ(o->position[2], terrain_GetHeight(o->position[0], o->position[1], 0) + 5.0f);
    EXPECT_STREQ(o->name, "Untitled_#00");
    // A newly placed object does not take its rotation from the state's yaw: it stands at 270
    // while the yaw is 90. Choosing an object in Point At writes the same yaw to both.
    EXPECT_EQ(o->rotation[2], 270.0f);
    EXPECT_TRUE(objpalette_FindObjectItem(o, s->terrIndex)) << "listed in the object list";
    EXPECT_TRUE(terr_IsModified());
    ASSERT_EQ(undo_GetCount(UNDO_STACK_UNDO), undos + 1);
    // Records are counted from 0 with the newest last, so the old count is the index of the record
    // just added.
    EXPECT_EQ(undo_GetRecord(UNDO_STACK_UNDO, undos)->kind, UNDO_PLACE_OBJECT);
    // The page shows it.
    EXPECT_EQ(Text(page, CAMTOOLS_CAMERA_NAME), "Untitled_#00");
    EXPECT_EQ(ListCount(page, CAMTOOLS_CAMERA_LIST), 1);
    EXPECT_EQ(Text(page, CAMTOOLS_HEIGHT_EDIT), "5.00");
    EXPECT_EQ(Text(page, CAMTOOLS_YAW_EDIT), "90");
    EXPECT_EQ(Slider(page, CAMTOOLS_HEIGHT_SLIDER), 500);
    EXPECT_EQ(Slider(page, CAMTOOLS_YAW_SLIDER), 90);
    EXPECT_EQ(IsDlgButtonChecked(page, CAMTOOLS_IRIS_FULL), BST_CHECKED);

    // Typing a name renames the camera, its object and its list line.
    windlg_UserType(GetDlgItem(page, CAMTOOLS_CAMERA_NAME), "Gate");
    EXPECT_STREQ(camtools_GetState(0, 0)->name, "Gate");
    EXPECT_STREQ(ObjectOf(0)->name, "Gate");
    char line[64] = "";
    SendDlgItemMessage(page, CAMTOOLS_CAMERA_LIST, LB_GETTEXT, 0, (LPARAM)line);
    EXPECT_STREQ(line, "Gate");
}

TEST_F(CamToolsTest, WithEveryCameraNamedCreateShowsItsMessageAndChangesNothing) {
    Create();
    // A name in state 0 is what marks a camera as taken. Writing names straight into the table
    // fills it without placing an object for each, and the loop starts at 1 because Create has
    // made camera 0. The size of 2 is the letter and its terminator.
    for (int c = 1; c < CAMTOOLS_CAMERAS; c++) str_SafeCopy(camtools_GetState(c, 0)->name, "x", 2);
    const int objects = terrobj_CountObjects();
    Create();
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(lastBox, text_GetText(CAMTOOLS_TEXT_NO_CAMERA));
    EXPECT_EQ(lastCaption, text_GetText(CAMTOOLS_TEXT_NO_CAMERA_CAPTION));
    EXPECT_EQ(camtools_GetCurrentCamera(), 0);
    EXPECT_EQ(terrobj_CountObjects(), objects);

    // Without a camera definition nothing is placed either.
    str_SafeCopy(camtools_GetState(50, 0)->name, "", 1);
    // Camera 50 has just been given an empty name, so there is a free one again and only the lack
    // of a definition can stop Create.
    str_SafeCopy(camera->name, "Oak", sizeof camera->name);
    camtools_ShowSheet(nullptr, nullptr);
    page = camtools_GetCameraPage();
    Create();
    EXPECT_EQ(terrobj_CountObjects(), objects);
    EXPECT_EQ(camtools_GetCurrentCamera(), -1);
}

TEST_F(CamToolsTest, DeletingMovesToTheNeighbourAndMarksTheMapModified) {
    Create();
    Create();
    Create();
    ASSERT_EQ(camtools_GetCurrentCamera(), 2);
    const int slot = camtools_GetState(2, 0)->terrIndex;
    // Copied by value because deleting clears the slot, after which its id is 0. The search of the
    // object list afterwards still needs the old contents.
    const TerrObject deleted = *terr_GetObject(slot);
    ASSERT_TRUE(objpalette_FindObjectItem(&deleted, slot));
    terr_ClearModified();
    const int undos = undo_GetCount(UNDO_STACK_UNDO);
    windlg_UserClick(GetDlgItem(page, CAMTOOLS_DELETE_CAMERA));
    EXPECT_EQ(camtools_GetCurrentCamera(), 1);  // the last one goes: the one before
    EXPECT_EQ(terr_GetObject(slot)->id, 0);
    EXPECT_FALSE(objpalette_FindObjectItem(&deleted, slot)) << "gone from the object list";
    EXPECT_EQ(camtools_GetState(2, 0)->terrIndex, -1);
    EXPECT_STREQ(camtools_GetState(2, 0)->name, "");
    EXPECT_TRUE(terr_IsModified());
    EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), undos);  // no undo for it
    EXPECT_EQ(ListCount(page, CAMTOOLS_CAMERA_LIST), 2);

    // Camera 0 deleted from the middle: the next one follows.
    windlg_UserSelect(GetDlgItem(page, CAMTOOLS_CAMERA_LIST), 0);
    ASSERT_EQ(camtools_GetCurrentCamera(), 0);
    windlg_UserClick(GetDlgItem(page, CAMTOOLS_DELETE_CAMERA));
    // Cameras keep their numbers when another goes. The one left is still number 1, although it is
    // now the first line of the list.
    EXPECT_EQ(camtools_GetCurrentCamera(), 1);
    // The only camera deleted: none, and an empty name.
    windlg_UserClick(GetDlgItem(page, CAMTOOLS_DELETE_CAMERA));
    EXPECT_EQ(camtools_GetCurrentCamera(), -1);
    EXPECT_EQ(Text(page, CAMTOOLS_CAMERA_NAME), "");
    EXPECT_EQ(ListCount(page, CAMTOOLS_CAMERA_LIST), 0);
    EXPECT_EQ(terrobj_CountObjects(), 0);
}

TEST_F(CamToolsTest, HeightsAreKeptAboveHalfAUnitAndShownOnTheSlider) {
    Create();
    windlg_UserType(GetDlgItem(page, CAMTOOLS_HEIGHT_EDIT), "0.2");
    // 0.2 is below the floor and is raised to 0.5. The raised value reaches the state, the slider
    // (0.5 * 100 = 50) and the object alike.
    EXPECT_EQ(camtools_GetState(0, 0)->height, 0.5f);
    EXPECT_EQ(Slider(page, CAMTOOLS_HEIGHT_SLIDER), 50);
    const TerrObject* o = ObjectOf(0);
    EXPECT_FLOAT_EQ(o->position[2], terrain_GetHeight(o->position[0], o->position[1], 0) + 0.5f);

    // A state of 2.75: the slider takes the whole part.
    camtools_GetState(0, 3)->height = 2.75f;
    windlg_UserSelect(GetDlgItem(page, CAMTOOLS_CAMERA_STATE), 3);
    EXPECT_EQ(camtools_GetCurrentState(), 3);
    // 2.75 gives 200 and not 275 because the fraction is dropped before the scaling. The edit
    // beside it still shows the exact value, so the slider must not be read back as the height.
    EXPECT_EQ(Slider(page, CAMTOOLS_HEIGHT_SLIDER), 200);
    EXPECT_EQ(Text(page, CAMTOOLS_HEIGHT_EDIT), "2.75");
    // A state without an object takes its fields alone.
    windlg_UserType(GetDlgItem(page, CAMTOOLS_YAW_EDIT), "45");
    EXPECT_EQ(camtools_GetState(0, 3)->yaw, 45.0f);
    EXPECT_EQ(ObjectOf(0)->rotation[2], 270.0f);

    // The sliders, while their thumb is dragged.
    windlg_UserSelect(GetDlgItem(page, CAMTOOLS_CAMERA_STATE), 0);
    // Positions the thumb passes through in one drag. 30 would be 0.30, under the floor of 0.5,
    // and the last one decides the result: 731 / 100 = 7.31.
    const int heights[] = {30, 731};
    winrange_UserDrag(GetDlgItem(page, CAMTOOLS_HEIGHT_SLIDER), heights, 2);
    EXPECT_FLOAT_EQ(camtools_GetState(0, 0)->height, 7.31f);
    EXPECT_EQ(Text(page, CAMTOOLS_HEIGHT_EDIT), "7.31");
    const int pitches[] = {33};
    winrange_UserDrag(GetDlgItem(page, CAMTOOLS_PITCH_SLIDER), pitches, 1);
    EXPECT_EQ(camtools_GetState(0, 0)->pitch, 33.0f);
    // Pitch goes to the object's rotation[0] and yaw to rotation[2].
    EXPECT_EQ(ObjectOf(0)->rotation[0], 33.0f);
    EXPECT_EQ(Text(page, CAMTOOLS_PITCH_EDIT), "33");

    // Numbers beyond any slider, or none at all, are held.
    windlg_UserType(GetDlgItem(page, CAMTOOLS_YAW_EDIT), "1e30");
    EXPECT_EQ(Slider(page, CAMTOOLS_YAW_SLIDER), 360);
    windlg_UserType(GetDlgItem(page, CAMTOOLS_HEIGHT_EDIT), "nan");
    // Comparisons with a NaN are false, so a plain "less than the floor" test would let it
    // through. The height must end at the floor all the same.
    EXPECT_EQ(camtools_GetState(0, 0)->height, 0.5f);
    // Set directly, so the edit's own limits do not apply and the refresh has to cope. Scaled by
    // 100 the value is beyond a float's range, and converting it to an int unchecked would be
    // undefined. It has to be held at the slider's end, 1000, which is 10 units.
    camtools_GetState(0, 0)->height = 3e38f;  // as a map source may hold it
    camtools_RefreshCameraPage(page);
    EXPECT_EQ(Slider(page, CAMTOOLS_HEIGHT_SLIDER), 1000);
}

TEST_F(CamToolsTest, CameraViewLendsTheViewAndGivesItBack) {
    Create();
    const float start[4] = {20.0f, 10.0f, 30.0f, 0.0f};
    // View angles are fractions of a turn in 32 bits, with the full circle at 2^32. 90 degrees is
    // 0x40000000 and 180 degrees is 0x80000000, whereas the camera states hold degrees.
    renderwnd_SetCamera(start, 0x40000000u, 0x20000000u, 0);
    windlg_UserClick(GetDlgItem(page, CAMTOOLS_CAMERA_VIEW));
    float position[4];
    uint32_t yaw, pitch, roll;
    renderwnd_GetCamera(position, &yaw, &pitch, &roll);
    EXPECT_EQ(position[2], ObjectOf(0)->position[2]);
    EXPECT_EQ(yaw, 0x40000000u);  // 90 degrees

    // The yaw slider turns the view with the camera.
    const int yaws[] = {180};
    winrange_UserDrag(GetDlgItem(page, CAMTOOLS_YAW_SLIDER), yaws, 1);
    renderwnd_GetCamera(position, &yaw, &pitch, &roll);
    EXPECT_EQ(yaw, 0x80000000u);
    // The view moves; switched off, the object keeps where the view was.
    const float moved[4] = {12.0f, 14.0f, 9.0f, 0.0f};
    renderwnd_SetCamera(moved, yaw, pitch, roll);
    windlg_UserClick(GetDlgItem(page, CAMTOOLS_CAMERA_VIEW));
    EXPECT_EQ(ObjectOf(0)->position[0], 12.0f);
    EXPECT_EQ(ObjectOf(0)->position[1], 14.0f);
    // The view's absolute height of 9 is turned back into a height over the ground at the new
    // place, (12, 14), not at the place where the camera stood before.
    EXPECT_FLOAT_EQ(camtools_GetState(0, 0)->height, 9.0f - terrain_GetHeight(12.0f, 14.0f, 0));
    renderwnd_GetCamera(position, &yaw, &pitch, &roll);
    // The view returns to the position and yaw set before the first click. Neither the turn to 180
    // nor the move made while the camera was lent survives in it.
    EXPECT_EQ(position[0], 20.0f);
    EXPECT_EQ(position[2], 30.0f);
    EXPECT_EQ(yaw, 0x40000000u);
}

TEST_F(CamToolsTest, PointAtTurnsTheCameraToThePlacedObject) {
    const int tower = terr_PlaceObjectSnapped(40.0f, 20.0f, kSentryTower);
    ASSERT_GE(tower, 0);
    str_SafeCopy(terr_GetObject(tower)->name, "Tower", TERR_OBJECT_NAME_SIZE);
    Create();
    HWND combo = GetDlgItem(page, CAMTOOLS_POINT_AT);
    int at = -1;
    // The combo's items carry the object's unitid as their data, not its terrain index, so the
    // line to select has to be searched for. If none matches, at stays -1 and the assertion below
    // stops the test.
    for (int i = 0; i < (int)SendMessage(combo, CB_GETCOUNT, 0, 0); i++)
        if ((int)SendMessage(combo, CB_GETITEMDATA, i, 0) == terr_GetObject(tower)->unitid) at = i;
    ASSERT_GE(at, 0);
    windlg_UserSelect(combo, at);
    const CamToolsState* s = camtools_GetState(0, 0);
    EXPECT_EQ(s->pointAt, terr_GetObject(tower)->unitid);
    // The tower lies along +x from the camera at the corner, below it.
    const TerrObject* o = ObjectOf(0);
    // atan2 yields -180 to 180 degrees, while the yaw is kept from 0 up to 360. Adding 360 and
    // taking the remainder maps one to the other: -30 becomes 330, and 45 becomes 405 and then 45
    // again.
    EXPECT_NEAR(s->yaw,
                std::fmod(std::atan2(terr_GetObject(tower)->position[1] - o->position[1],
                                     terr_GetObject(tower)->position[0] - o->position[0]) *
                                  180.0 / M_PI +
                              360.0,
                          360.0),
                0.01);
    // Positive pitch looks down, so a target below the camera gives a value between level and
    // straight down.
    EXPECT_GT(s->pitch, 0.0f);
    EXPECT_LT(s->pitch, 90.0f);
    EXPECT_EQ(o->rotation[2], s->yaw);
    EXPECT_EQ(o->rotation[0], s->pitch);
    EXPECT_EQ(Slider(page, CAMTOOLS_YAW_SLIDER), (int)s->yaw);
}

TEST_F(CamToolsTest, MakingTheSheetKeepsTheMapsCameraStates) {
    // The 7 is only a mark to recognise. It shows that the states belong to the map: making the
    // sheet again leaves them alone, and a new map sets them back to -1.
    camtools_GetState(5, 0)->terrIndex = 7;
    camtools_ShowSheet(nullptr, nullptr);
    EXPECT_EQ(camtools_GetState(5, 0)->terrIndex, 7);
    ASSERT_TRUE(terr_NewMap(64, 64));
    EXPECT_EQ(camtools_GetState(5, 0)->terrIndex, -1);
}

// A program that never made a map holds no camera state with an object, so
// the first save writes none. The check runs in a fresh process.
TEST(CamToolsStatesDeathTest, HoldNoObjectFromTheFirstUse) {
    // The threadsafe style runs the test program anew for the child, so tables touched by earlier
    // tests are not inherited. For the same reason this is a plain TEST: the fixture's SetUp would
    // make a map first.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child counts states whose terrIndex is -1. A table that was merely zeroed would fail,
    // since 0 is a usable object index. Both the exit code and the printed count must match, and
    // 1000 is 100 cameras of 10 states.
    EXPECT_EXIT(
        {
            int empty = 0;
            for (int c = 0; c < CAMTOOLS_CAMERAS; c++)
                for (int st = 0; st < CAMTOOLS_STATES; st++) empty += camtools_GetState(c, st)->terrIndex == -1;
            fprintf(stderr, "empty %d\n", empty);
            exit(empty == CAMTOOLS_CAMERAS * CAMTOOLS_STATES ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "empty 1000");
}

class CamToolsLightsTest : public CamToolsTest {
protected:
    void SetUp() override {
        CamToolsTest::SetUp();
        // A skip in the base class only returns from the base's SetUp, so it has to be asked for
        // again here. Without this the code below would use a sheet that was never made.
        if (IsSkipped()) return;
        ASSERT_TRUE(winsheet_UserSelectTab(sheet, 1));
        lights = camtools_GetLightsPage();
        ASSERT_NE(lights, nullptr);
    }
    // Paints the control into a bitmap, reads one pixel a little inside its edge and frees the
    // bitmap. The pixel has red in its high colour byte and a COLORREF has it in the lowest, so
    // the channels are taken apart and rebuilt: 0xFFC80A14 becomes RGB(200, 10, 20).
    COLORREF Swatch() {
        HBITMAP picture = windlg_PaintControl(GetDlgItem(lights, CAMTOOLS_LIGHT_COLOUR), 0, 0);
        const DWORD pixel = wingdi_GetPixel(picture, 2, 2);  // 0xAARRGGBB
        DeleteObject(picture);
        return RGB((int)(pixel >> 16) & 0xFF, (int)(pixel >> 8) & 0xFF, (int)pixel & 0xFF);
    }
    HWND lights = nullptr;
};

// Plays the user in the colour dialog. Setting ok stands for confirming the choice, and color is
// what the dialog then hands back.
void PickRed(CommonDialogScreen* screen, void*) {
    screen->ok = 1;
    screen->color = RGB(200, 10, 20);
}

TEST_F(CamToolsLightsTest, PulseAloneEnablesItsEditsAndTheSwatchShowsTheColour) {
    EXPECT_EQ(camtools_GetLightColor(), 0x808080u);
    const COLORREF grey = Swatch();
    EXPECT_EQ(GetRValue(grey), 128);
    EXPECT_EQ(GetGValue(grey), 128);
    EXPECT_EQ(GetBValue(grey), 128);
    for (int id : {CAMTOOLS_DURATION, CAMTOOLS_EASE_IN, CAMTOOLS_EASE_OUT})
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(lights, id)));

    windlg_UserClick(GetDlgItem(lights, CAMTOOLS_CREATE_LIGHT));
    ASSERT_EQ(camtools_GetCurrentLight(), 0);
    EXPECT_STREQ(camtools_GetLight(0, 0)->name, "Untitled_#00");
    struct Case {
        int radio;
        bool enabled;
    };
    // The effects alternate, so the edits are seen switching on and off in both directions and not
    // merely staying as they were.
    for (const Case& c : {Case{CAMTOOLS_EFFECT_PULSE, true}, Case{CAMTOOLS_EFFECT_NONE, false},
                          Case{CAMTOOLS_EFFECT_PULSE, true}, Case{CAMTOOLS_EFFECT_FLICKER, false}}) {
        windlg_UserClick(GetDlgItem(lights, c.radio));
        // The effect's number is the radio button's distance from CAMTOOLS_EFFECT_NONE, so the ids
        // of these buttons must stay consecutive and in the order of the effects.
        EXPECT_EQ(camtools_GetLight(0, 0)->effect, c.radio - CAMTOOLS_EFFECT_NONE);
        for (int id : {CAMTOOLS_DURATION, CAMTOOLS_EASE_IN, CAMTOOLS_EASE_OUT})
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(lights, id)) != 0, c.enabled) << c.radio << " " << id;
    }
    windlg_UserClick(GetDlgItem(lights, CAMTOOLS_EFFECT_PULSE));
    windlg_UserType(GetDlgItem(lights, CAMTOOLS_DURATION), "1.5");
    EXPECT_EQ(camtools_GetLight(0, 0)->duration, 1.5f);

    // Must be installed before the click, because the click on the swatch opens the colour dialog
    // that the driver answers.
    wincommdlg_SetDriver(PickRed, nullptr);
    windlg_UserClick(GetDlgItem(lights, CAMTOOLS_LIGHT_COLOUR));
    EXPECT_EQ(camtools_GetLight(0, 0)->red, 200);
    EXPECT_EQ(camtools_GetLight(0, 0)->blue, 20);
    EXPECT_EQ(camtools_GetLightColor(), RGB(200, 10, 20));
    const COLORREF shown = Swatch();
    EXPECT_EQ(GetRValue(shown), 200);
    EXPECT_EQ(GetBValue(shown), 20);

    // The name names the light in the list; each state keeps its own values.
    windlg_UserType(GetDlgItem(lights, CAMTOOLS_LIGHT_NAME), "Torch");
    EXPECT_STREQ(camtools_GetLight(0, 0)->name, "Torch");
    char line[64] = "";
    SendDlgItemMessage(lights, CAMTOOLS_LIGHT_LIST, LB_GETTEXT, 0, (LPARAM)line);
    EXPECT_STREQ(line, "Torch");
    windlg_UserSelect(GetDlgItem(lights, CAMTOOLS_LIGHT_STATE), 2);
    EXPECT_EQ(camtools_GetCurrentLightState(), 2);
    windlg_UserType(GetDlgItem(lights, CAMTOOLS_LIGHT_HEIGHT_EDIT), "1.75");
    EXPECT_EQ(camtools_GetLight(0, 2)->height, 1.75f);
    EXPECT_EQ(Slider(lights, CAMTOOLS_LIGHT_HEIGHT_SLIDER), 175);
    // Back to state 0, since the slider drag below acts on the selected state and its result is
    // read from state 0.
    windlg_UserSelect(GetDlgItem(lights, CAMTOOLS_LIGHT_STATE), 0);

    // The height slider and its edit.
    const int heights[] = {150};
    winrange_UserDrag(GetDlgItem(lights, CAMTOOLS_LIGHT_HEIGHT_SLIDER), heights, 1);
    EXPECT_FLOAT_EQ(camtools_GetLight(0, 0)->height, 1.5f);
    EXPECT_EQ(Text(lights, CAMTOOLS_LIGHT_HEIGHT_EDIT), "1.50");
}

TEST_F(CamToolsLightsTest, WithEveryLightNamedCreateShowsItsMessage) {
    windlg_UserClick(GetDlgItem(lights, CAMTOOLS_CREATE_LIGHT));
    for (int n = 1; n < CAMTOOLS_LIGHTS; n++) str_SafeCopy(camtools_GetLight(n, 0)->name, "x", 2);
    windlg_UserClick(GetDlgItem(lights, CAMTOOLS_CREATE_LIGHT));
    EXPECT_EQ(lastBox, text_GetText(CAMTOOLS_TEXT_NO_LIGHT));
    EXPECT_EQ(lastCaption, text_GetText(CAMTOOLS_TEXT_NO_LIGHT_CAPTION));
    EXPECT_EQ(camtools_GetCurrentLight(), 0);
    // Empties the names written straight into the table, so that they do not take up lights in a
    // test that runs later in the same process.
    for (int n = 1; n < CAMTOOLS_LIGHTS; n++) camtools_GetLight(n, 0)->name[0] = 0;
}

}  // namespace
