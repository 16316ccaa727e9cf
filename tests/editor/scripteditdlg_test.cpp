// The Scripts, Condition and Action dialogs driven headless by control id:
// the placeholder rows, indenting, unfinished conditions and actions, Cancel,
// the Ignore ESC bit of a pasted action, and the script the dialog opens on.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>

#include "editor/scriptedit.h"
#include "editor/scripteditdlg.h"
#include "editor/scripteditigc.h"
#include "editor/terr.h"
#include "editor/undo.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winuser.h"
#include "shared/core/text.h"
#include "support/demo_texts.h"
#include "support/editor_defs.h"

namespace {

// What each dialog does when it opens, by template id.
std::map<int, std::function<void(HWND)>> steps;
// Text of each message box raised, in order. SetUp empties it, and a test that counts boxes for
// one step clears it first.
std::vector<std::string> boxes;

// Runs the step registered for the template that opens, including a dialog opened from inside
// another step. A template without a step fails the assertion and returns at once, so a test must
// fill its entry before the click or call that opens the dialog.
void Driver(HWND dialog, int templateId, void*) {
    auto it = steps.find(templateId);
    ASSERT_NE(it, steps.end()) << "dialog " << templateId;
    it->second(dialog);
}
// Records the text and answers IDOK at once, so a refusal shows up as an entry in boxes.
int Box(HWND, const char* text, const char*, UINT) {
    boxes.push_back(text);
    return IDOK;
}

HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }
// Counts every row, so a list that shows its placeholder gives one more than the number of
// entries.
int Rows(HWND dialog, int id) { return (int)SendDlgItemMessage(dialog, id, LB_GETCOUNT, 0, 0); }
// LB_GETTEXT is given no buffer size, so a row's text must fit in 512 bytes. The buffer starts
// empty, so a message that writes nothing yields an empty string.
std::string Row(HWND dialog, int id, int row) {
    char text[512] = "";
    SendDlgItemMessage(dialog, id, LB_GETTEXT, (WPARAM)row, (LPARAM)text);
    return text;
}
std::string Field(HWND dialog, int id) {
    char text[256] = "";
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}
void Click(HWND dialog, int id) { windlg_UserClick(Item(dialog, id)); }
void Pick(HWND dialog, int id, int index) { windlg_UserSelect(Item(dialog, id), index); }
void Double(HWND dialog, int id, int index) { windlg_UserDoubleClick(Item(dialog, id), index); }

// Installs the message box hook and the dialog driver around each test. Both hooks, steps and
// boxes are shared by the whole process, so they are set or cleared before each test and the hooks
// are removed after it.
class ScriptDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::LoadDemoTexts());
        ASSERT_TRUE(scriptedit_Init());
        scriptedit_SetDialogHooks(Box, nullptr);
        windlg_SetDriver(Driver, nullptr);
        steps.clear();
        boxes.clear();
    }
    void TearDown() override {
        windlg_SetDriver(nullptr, nullptr);
        scriptedit_SetDialogHooks(nullptr, nullptr);
        scriptedit_Reset();
    }
    // Opens Scripts and runs body in it; OK ends it.
    static void InScripts(const std::function<void(HWND)>& body) {
        steps[SCRIPTEDIT_SCRIPTS_DIALOG] = [body](HWND d) {
            body(d);
            Click(d, IDOK);
        };
        EXPECT_EQ(scriptedit_ShowScripts(nullptr, nullptr), IDOK);
    }
    // Adds scripts 0 and 1 and returns script 1, which holds one condition and one action; script
    // 0 stays as AddScript made it. Tests keep the pointer and read it again after the dialogs
    // have changed the record.
    static ScriptEditRecord* Two() {
        scriptedit_AddScript();
        ScriptEditRecord* s = scriptedit_GetScript(scriptedit_AddScript());
        s->conditionCount = 1;
        s->conditions[0] = scriptbin_Condition(7, 3);
        s->actionCount = 1;
        s->actions[0] = scriptbin_Action(5, 1, 2);
        return s;
    }
};

TEST_F(ScriptDialogsTest, UpOnAPlaceholderRowChangesNothing) {
    ScriptEditRecord* s = Two();
    // A copy of the whole record, so the final memcmp catches a change in any field, counts
    // included.
    const ScriptEditRecord before = *s;
    InScripts([](HWND d) {
        Pick(d, SCRIPTEDIT_SCRIPT_LIST, 1);
        for (int list : {SCRIPTEDIT_CONDITION_LIST, SCRIPTEDIT_ACTION_LIST}) {
            Pick(d, list, 1);  // the placeholder
            // Row 0 is the only entry, so an Up that took row 1 for an entry would swap it with
            // row 0. Two rows must remain: the entry and the placeholder.
            Click(d, list == SCRIPTEDIT_CONDITION_LIST ? SCRIPTEDIT_CONDITION_UP : SCRIPTEDIT_ACTION_UP);
            EXPECT_EQ(Rows(d, list), 2);
        }
        // With scripts in rows 0 and 1, row 2 is the placeholder of the script list.
        Pick(d, SCRIPTEDIT_SCRIPT_LIST, 2);
        Click(d, SCRIPTEDIT_SCRIPT_UP);
        EXPECT_EQ(Rows(d, SCRIPTEDIT_SCRIPT_LIST), 3);
        EXPECT_EQ(Row(d, SCRIPTEDIT_SCRIPT_LIST, 2), "<< " + std::string(text_GetText(218)) + " >>");
    });
    ASSERT_EQ(scriptedit_GetScriptCount(), 2);
    EXPECT_EQ(memcmp(scriptedit_GetScript(1), &before, sizeof before), 0);
}

TEST_F(ScriptDialogsTest, IndentingShowsTabsInTheListAndNotInTheName) {
    Two();
    InScripts([](HWND d) {
        Pick(d, SCRIPTEDIT_SCRIPT_LIST, 0);
        // Seven clicks give seven tabs, which the list shows in front of the "00: " number.
        for (int i = 0; i < 7; i++) Click(d, SCRIPTEDIT_INDENT);
        std::string name = Field(d, SCRIPTEDIT_NAME);
        EXPECT_EQ(Row(d, SCRIPTEDIT_SCRIPT_LIST, 0), "\t\t\t\t\t\t\t00: " + name);
        EXPECT_EQ(name.find('\t'), std::string::npos);
        windlg_UserType(Item(d, SCRIPTEDIT_NAME), "Gate");
        Pick(d, SCRIPTEDIT_SCRIPT_LIST, 1);  // stores the name with its tabs
    });
    // The edit field held only "Gate", so the seven tabs must have been put back in front when the
    // name was stored.
    EXPECT_STREQ(scriptedit_GetScript(0)->name, "\t\t\t\t\t\t\tGate");
}

TEST_F(ScriptDialogsTest, UnfinishedEntriesAreRefusedAndTheDialogStays) {
    Two();
    struct Case {
        bool condition;
        int type;
        bool needsForm;
    };
    // The type is both the index picked in the box and the kind expected in the record. The cases
    // with needsForm are those where OK must be refused until a subtype is chosen.
    for (const Case& c : {Case{true, 0, false}, Case{true, 3, true}, Case{false, 1, false}, Case{false, 2, true}}) {
        boxes.clear();
        int dialogId = c.condition ? SCRIPTEDIT_CONDITION_DIALOG : SCRIPTEDIT_ACTION_DIALOG;
        steps[dialogId] = [c](HWND d) {
            Pick(d, SCRIPTEDIT_TYPE, c.type);
            Click(d, IDOK);
            EXPECT_EQ(windlg_IsEnded(d), c.needsForm ? 0 : 1) << c.type;
            // Only a refused dialog is still open here. Choosing a subtype makes the second OK
            // succeed, which the single box counted later confirms.
            if (!windlg_IsEnded(d)) {
                Pick(d, SCRIPTEDIT_SUBTYPE, 1);
                Click(d, IDOK);
            }
        };
        InScripts([c](HWND d) {
            Pick(d, SCRIPTEDIT_SCRIPT_LIST, 0);
            int list = c.condition ? SCRIPTEDIT_CONDITION_LIST : SCRIPTEDIT_ACTION_LIST;
            // The row is worked out each time because the list grows: for the first condition the
            // placeholder is row 0, for the second it is row 1.
            Double(d, list, Rows(d, list) - 1);  // the placeholder: a new one
        });
        ASSERT_EQ(boxes.size(), c.needsForm ? 1u : 0u);
        if (c.needsForm) {
            EXPECT_EQ(boxes[0], text_GetText(1676));
        }
        // A new entry goes to the end, so the last one is the one this case added.
        const ScriptEditRecord* s = scriptedit_GetScript(0);
        if (c.condition)
            EXPECT_EQ(s->conditions[s->conditionCount - 1].kind, c.type);
        else
            EXPECT_EQ(s->actions[s->actionCount - 1].kind, c.type);
    }
    // Script 0 began with no entries, and two cases added conditions and two added actions.
    EXPECT_EQ(scriptedit_GetScript(0)->conditionCount, 2);
    EXPECT_EQ(scriptedit_GetScript(0)->actionCount, 2);

    // A type the dialog does not know shows none, and none is refused.
    boxes.clear();
    // Written straight into the record, since the dialog offers no such type to pick.
    scriptedit_GetScript(0)->conditions[0].kind = 12;
    steps[SCRIPTEDIT_CONDITION_DIALOG] = [](HWND d) {
        EXPECT_EQ(SendDlgItemMessage(d, SCRIPTEDIT_TYPE, CB_GETCURSEL, 0, 0), -1);
        Click(d, IDOK);
        EXPECT_FALSE(windlg_IsEnded(d));
        // OK was refused, so Cancel is what ends this dialog, and the record must keep kind 12.
        Click(d, IDCANCEL);
    };
    // No script is picked here: the dialog opens on script 0, the last one chosen by the cases
    // above, and that fills the condition list.
    InScripts([](HWND d) { Double(d, SCRIPTEDIT_CONDITION_LIST, 0); });
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(scriptedit_GetScript(0)->conditions[0].kind, 12);
}

TEST_F(ScriptDialogsTest, CancelLeavesTheConditionAndAddsNothing) {
    ScriptEditRecord* s = Two();
    const ScriptCondition before = s->conditions[0];
    // Serves both double clicks below: first on the existing condition, then on the placeholder.
    // The changes made before Cancel must reach neither the record nor the count.
    steps[SCRIPTEDIT_CONDITION_DIALOG] = [](HWND d) {
        Pick(d, SCRIPTEDIT_TYPE, 1);
        Click(d, SCRIPTEDIT_FALSE);
        Click(d, IDCANCEL);
    };
    InScripts([](HWND d) {
        Pick(d, SCRIPTEDIT_SCRIPT_LIST, 1);
        Double(d, SCRIPTEDIT_CONDITION_LIST, 0);
        Double(d, SCRIPTEDIT_CONDITION_LIST, 1);
    });
    EXPECT_EQ(s->conditionCount, 1);
    EXPECT_EQ(memcmp(&s->conditions[0], &before, sizeof before), 0);
}

TEST_F(ScriptDialogsTest, OkInTheActionDialogClearsIgnoreEsc) {
    ScriptEditRecord* s = Two();
    // As the cinematic editor copies it: timer word and Ignore ESC included.
    *scriptedit_GetActionClipboard() = scriptbin_Action(5, 2, 9, 0, 0, 0, SCRIPTEDIT_ACTION_IGNORE_ESC | 0x1, 1.5f);
    InScripts([](HWND d) {
        Pick(d, SCRIPTEDIT_SCRIPT_LIST, 1);
        // Row 1 is the placeholder, so the paste appends and the count goes from 1 to 2.
        Pick(d, SCRIPTEDIT_ACTION_LIST, 1);
        Click(d, SCRIPTEDIT_ACTION_PASTE);
    });
    ASSERT_EQ(s->actionCount, 2);
    // The paste itself copies every byte, Ignore ESC included; only OK in the action dialog drops
    // that bit.
    EXPECT_EQ(memcmp(&s->actions[1], scriptedit_GetActionClipboard(), sizeof(ScriptAction)), 0);
    steps[SCRIPTEDIT_ACTION_DIALOG] = [](HWND d) {
        EXPECT_EQ(IsDlgButtonChecked(d, SCRIPTEDIT_QUEUE), (UINT)BST_CHECKED);
        EXPECT_EQ(Field(d, scriptedit_VariableEdit(0)), "9");
        Click(d, IDOK);
    };
    // Script 1 is still the chosen script from the run before, so row 1 is the pasted action.
    InScripts([](HWND d) { Double(d, SCRIPTEDIT_ACTION_LIST, 1); });
    // Of the two bits pasted, only 0x1 is left, while the variable and the time come through
    // unchanged.
    EXPECT_EQ(s->actions[1].flags, 0x1u);
    EXPECT_EQ(s->actions[1].p[0], 9);
    EXPECT_EQ(s->actions[1].time, 1.5f);
}

TEST_F(ScriptDialogsTest, TheDialogOpensOnTheLastScriptUntilReset) {
    Two();
    InScripts([](HWND d) { Pick(d, SCRIPTEDIT_SCRIPT_LIST, 1); });
    InScripts([](HWND d) {
        EXPECT_EQ(SendDlgItemMessage(d, SCRIPTEDIT_SCRIPT_LIST, LB_GETCURSEL, 0, 0), 1);
        EXPECT_TRUE(IsWindowEnabled(Item(d, SCRIPTEDIT_NAME)));
        // One condition and the placeholder, so the lists were filled for the remembered script
        // and not just its row marked.
        EXPECT_EQ(Rows(d, SCRIPTEDIT_CONDITION_LIST), 2);
        EXPECT_EQ(Row(d, SCRIPTEDIT_CONDITION_LIST, 0), text_GetText(1041));
    });
    scriptedit_Reset();
    // Scripts are added again so that a selection of -1 means the choice was forgotten, not that
    // there was nothing to choose.
    Two();
    InScripts([](HWND d) {
        EXPECT_EQ(SendDlgItemMessage(d, SCRIPTEDIT_SCRIPT_LIST, LB_GETCURSEL, 0, 0), -1);
        EXPECT_FALSE(IsWindowEnabled(Item(d, SCRIPTEDIT_NAME)));
        // Without a chosen script even the placeholder row is missing.
        EXPECT_EQ(Rows(d, SCRIPTEDIT_CONDITION_LIST), 0);
    });
}

TEST_F(ScriptDialogsTest, EscapeDoesNotEndTheScriptsDialog) {
    Two();
    InScripts([](HWND d) {
        // The dialog must ignore this and stay open; the OK that InScripts clicks afterwards is
        // what ends it.
        Click(d, IDCANCEL);
        EXPECT_FALSE(windlg_IsEnded(d));
    });
}

TEST_F(ScriptDialogsTest, CuttingAScriptTellsWhatChanged) {
    Two();
    scriptedit_GetScript(0)->actionCount = 1;
    // The last argument is the action's first variable, here 1, which makes script 0 refer to the
    // script that is about to be cut.
    scriptedit_GetScript(0)->actions[0] = scriptbin_Action(6, 2, 1);
    InScripts([](HWND d) {
        Pick(d, SCRIPTEDIT_SCRIPT_LIST, 1);
        Click(d, SCRIPTEDIT_SCRIPT_CUT);
        // Script 0 and the placeholder remain.
        EXPECT_EQ(Rows(d, SCRIPTEDIT_SCRIPT_LIST), 2);
    });
    ASSERT_EQ(boxes.size(), 1u);
    // Script 0 stands before the cut one, so its old and new numbers in the message are the same.
    EXPECT_EQ(boxes[0], "Script 1 was cut. References changed in scripts 0 (now script 0).");
}

}  // namespace

// ---------------------------------------------------------------- groups, cinematics, dialogues

namespace {

// Slot last passed to the focus hook, or -1 while the hook has not been called in this test.
int focused = -1;
void Focus(int slot) { focused = slot; }

// Adds an empty 64 by 64 map and the focus hook to the base fixture, for dialogs that read placed
// objects. The base is set up first and torn down last.
class ScriptDataDialogsTest : public ScriptDialogsTest {
protected:
    void SetUp() override {
        ScriptDialogsTest::SetUp();
        ASSERT_TRUE(terr_Init());
        undo_SetPause([](unsigned) {});
        ASSERT_TRUE(terr_NewMap(64, 64));
        scriptedit_SetFocusHook(Focus);
        focused = -1;
    }
    void TearDown() override {
        scriptedit_SetFocusHook(nullptr);
        terr_Shutdown();
        ScriptDialogsTest::TearDown();
    }
    // A placed object in slot with its unit id, name and four group slots.
    static void Object(int slot, int unitId, const char* name, std::initializer_list<int> groups) {
        // Only ever raises the object count, so slots can be filled in any order without dropping
        // earlier ones.
        if (terr_GetObjectCount() <= slot) terr_SetObjectCount(slot + 1);
        TerrObject* o = terr_GetObject(slot);
        o->id = editortest::kWarrior;
        o->unitid = unitId;
        snprintf(o->name, sizeof o->name, "%s", name);
        // Takes at most four group numbers, one for each slot; 0 leaves a slot without a group.
        int k = 0;
        for (int g : groups) o->group[k++] = g;
    }
};

TEST_F(ScriptDataDialogsTest, AMemberIsListedOnceWithItsFirstSlot) {
    // Group 5 sits in the second and fourth slots, so the object must appear once, marked with the
    // first of them, B.
    Object(0, 11, "Scout", {0, 5, 0, 5});
    Object(1, 12, "Other", {4, 0, 0, 0});
    Object(2, 13, "Guard", {0, 0, 5, 0});
    steps[SCRIPTEDIT_GROUPS_DIALOG] = [](HWND d) {
        // Disabled until a group has been picked.
        EXPECT_FALSE(IsWindowEnabled(Item(d, SCRIPTEDIT_SELECT_ALL)));
        Pick(d, SCRIPTEDIT_GROUP_LIST, 4);  // group 5
        ASSERT_EQ(Rows(d, SCRIPTEDIT_MEMBER_LIST), 3);
        EXPECT_EQ(Row(d, SCRIPTEDIT_MEMBER_LIST, 0), "11 - Scout (B)");
        EXPECT_EQ(Row(d, SCRIPTEDIT_MEMBER_LIST, 1), "13 - Guard (C)");
        Click(d, SCRIPTEDIT_SELECT_ALL);
        SendMessage(d, WM_COMMAND, IDOK, 0);  // Enter: the dialog has no OK button
    };
    EXPECT_EQ(scriptedit_ShowGroups(nullptr, nullptr), IDOK);
    EXPECT_EQ(focused, 0);  // no member row chosen: the first member
    // Objects 0 and 2 are in group 5 and object 1 is only in group 4, so it must stay unselected.
    EXPECT_TRUE(terr_GetObject(0)->selected);
    EXPECT_FALSE(terr_GetObject(1)->selected);
    EXPECT_TRUE(terr_GetObject(2)->selected);
}

TEST_F(ScriptDataDialogsTest, AGroupIsNamedInItsOwnDialog) {
    steps[SCRIPTEDIT_GROUPS_DIALOG] = [](HWND d) {
        Pick(d, SCRIPTEDIT_GROUP_LIST, 2);
        // The name dialog opens and closes inside this click, so the row can be checked against
        // the new label right after it. Groups count from 1, so row 2 is group 3.
        Click(d, SCRIPTEDIT_GROUP_EDIT);
        EXPECT_EQ(Row(d, SCRIPTEDIT_GROUP_LIST, 2), scriptedit_GroupLabel(3));
        // Leaving the groups dialog by IDCANCEL does not undo the name, which the inner dialog's
        // OK already stored.
        SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    };
    steps[SCRIPTEDIT_GROUP_NAME_DIALOG] = [](HWND d) {
        windlg_UserType(Item(d, SCRIPTEDIT_GROUP_NAME), "Raiders");
        Click(d, IDOK);
    };
    scriptedit_ShowGroups(nullptr, nullptr);
    EXPECT_STREQ(scriptedit_GetGroupName(3), "Raiders");
}

TEST_F(ScriptDataDialogsTest, AnActionCopiedInScriptsPastesWhole) {
    ScriptEditRecord* s = Two();
    // The flag and the time are set to nonzero values so that the final memcmp would show either
    // being lost on the way.
    s->actions[0] = scriptbin_Action(5, 1, 7, 0, 0, 0, 0x1, 3.25f);
    InScripts([](HWND d) {
        Pick(d, SCRIPTEDIT_SCRIPT_LIST, 1);
        Pick(d, SCRIPTEDIT_ACTION_LIST, 0);
        Click(d, SCRIPTEDIT_ACTION_COPY);
    });
    steps[SCRIPTEDIT_CINEMATICS_DIALOG] = [](HWND d) {
        Double(d, SCRIPTEDIT_CINEMATIC_LIST, 0);  // a new cinematic, its first row selected
        // The copied action outlives the Scripts dialog, so 1068 is enabled here, and clicking it
        // puts the action in front of the placeholder row.
        EXPECT_TRUE(IsWindowEnabled(Item(d, 1068)));
        Click(d, 1068);
        EXPECT_EQ(Rows(d, SCRIPTEDIT_CINEMATIC_ACTION_LIST), 2);
        Click(d, IDOK);
    };
    scriptedit_ShowCinematics(nullptr, nullptr);
    ASSERT_EQ(scriptedit_GetCinematicCount(), 1);
    ASSERT_EQ(scriptedit_GetCinematic(0)->actionCount, 1);
    EXPECT_EQ(memcmp(&scriptedit_GetCinematic(0)->actions[0], &s->actions[0], sizeof(ScriptAction)), 0);
}

TEST_F(ScriptDataDialogsTest, ACinematicActionIsEditedInPlace) {
    steps[SCRIPTEDIT_CINEMATICS_DIALOG] = [](HWND d) {
        Double(d, SCRIPTEDIT_CINEMATIC_LIST, 0);
        Double(d, SCRIPTEDIT_CINEMATIC_ACTION_LIST, 0);  // an action of type 11
        Pick(d, SCRIPTEDIT_CINEMATIC_SUBTYPE, 5);
        windlg_UserType(Item(d, SCRIPTEDIT_CINEMATIC_TIMER), "1.5");
        // Unlike the action dialog opened from Scripts, this one sets the Ignore ESC bit, and it
        // must be the only flag in the record.
        Click(d, SCRIPTEDIT_IGNORE_ESC);
        Click(d, IDCANCEL);  // no Cancel
        EXPECT_FALSE(windlg_IsEnded(d));
        Click(d, IDOK);
    };
    scriptedit_ShowCinematics(nullptr, nullptr);
    const ScriptAction& a = scriptedit_GetCinematic(0)->actions[0];
    EXPECT_EQ(a.kind, 11);
    EXPECT_EQ(a.form, 5);
    // 1.5 has an exact float value, so the typed text can be compared with plain equality.
    EXPECT_EQ(a.time, 1.5f);
    EXPECT_EQ(a.flags, SCRIPTEDIT_ACTION_IGNORE_ESC);
}

TEST_F(ScriptDataDialogsTest, AGoneTextIdIsKeptUntilItsBoxChanges) {
    ASSERT_TRUE(scriptedit_AddDialog());
    scriptedit_GetDialog(0)->word[SCRIPTEDIT_DIALOG_TEXT + 2] = 77;  // no string has it
    scriptedit_GetDialog(0)->word[SCRIPTEDIT_DIALOG_SOUND + 1] = 5;
    steps[SCRIPTEDIT_DIALOGUES_DIALOG] = [](HWND d) {
        Pick(d, SCRIPTEDIT_DIALOGUE_LIST, 0);
        // The first argument matches the offset into the words and the second picks text (0) or
        // sound (1), so this is the box for the word set to 77. It shows no selection because no
        // string matches.
        EXPECT_EQ(SendDlgItemMessage(d, scriptedit_DialogueBox(2, 0), CB_GETCURSEL, 0, 0), -1);
        Pick(d, scriptedit_DialogueBox(1, 1), 0);  // the sound box's "none"
        Click(d, IDOK);
    };
    scriptedit_ShowDialogues(nullptr, nullptr);
    // OK must not write back a box without a selection, or 77 would be lost. The sound box was
    // changed, so its 5 becomes 0.
    EXPECT_EQ(scriptedit_GetDialog(0)->word[SCRIPTEDIT_DIALOG_TEXT + 2], 77);
    EXPECT_EQ(scriptedit_GetDialog(0)->word[SCRIPTEDIT_DIALOG_SOUND + 1], 0);
}

}  // namespace
