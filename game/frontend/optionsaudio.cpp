/*
optionsaudio.cpp

The Audio page of the options window (see optionsaudio.h).

The page is silent unless asked: with the preview switch off, showing it
sets every category to volume 0 and pauses the music, and dragging a
slider plays that category's test sound (or resumes the music) at the
slider's volume until the drag ends. With the preview switch on, every test
sound loops while the page is open and each slider is heard as it moves.
Leaving the page, storing or cancelling stops the test sounds and gives the
categories back their stored volumes.
*/
#include "game/frontend/optionsaudio.h"
#include "game/frontend/options.h"

#include <cstring>

#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlabel.h"
#include "game/ui/rwintab.h"
#include "game/ui/rwinutil.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/playerprofile.h"
#include "shared/render/primitive.h"
#include "shared/sound/miles.h"
#include "shared/sound/sound.h"

namespace {

constexpr int kFont = 5;
constexpr uint32_t kLabelColour = 0xFF1B3247u;
constexpr uint32_t kBoxColour = 0xFF645032u;
constexpr const char* kSliderBitmap = "Slider_interface.tga";
constexpr const char* kCheckBitmap = "interface_checkbox.tga";
constexpr int kSliderX = 20, kSliderWidth = 354, kSliderHeight = 16;
constexpr int kLabelX = 60;
constexpr int kMuteText = 637;
constexpr int kStopAllCategories = 0xff;
constexpr int kEffectsDefault = 50, kMusicDefault = 50, kAmbientDefault = 50, kSpeechDefault = 75;

// One sound category: its slider, mute box, label, place and test sound.
struct Category {
    // The slider id doubles as the category's key: VolumeField, OnField, SetVolume and SetEnabled
    // all switch on it.
    int slider, mute, label;
    int sliderY, muteY, muteHeight, labelY;
    const char* testFile;  // null: the music stream
    const char* testFolder;
    int sampleCategory;
};
// Create, Show, Store and Draw all loop over this table. The music row has no test file, and code
// that handles samples tests for that null.
const Category kCategories[] = {
    {OPTIONS_AUDIO_EFFECTS, OPTIONS_AUDIO_EFFECTS_MUTE, 638, 38, 23, 40, 14, "Taunt_caster1.mp3", "audio\\spells",
     SOUND_CATEGORY_EFFECTS},
    {OPTIONS_AUDIO_MUSIC, OPTIONS_AUDIO_MUSIC_MUTE, 639, 88, 73, 30, 64, nullptr, nullptr, 0},
    {OPTIONS_AUDIO_AMBIENT, OPTIONS_AUDIO_AMBIENT_MUTE, 640, 138, 123, 30, 114, "cricket 1.wav", "audio\\ambient",
     SOUND_CATEGORY_AMBIENT},
    {OPTIONS_AUDIO_SPEECH, OPTIONS_AUDIO_SPEECH_MUTE, 641, 188, 173, 30, 164, "GameMessage_14.mp3",
     "Audio\\GameMessage", SOUND_CATEGORY_SPEECH},
};

// The further switches: box, label and place. The profile's switches 8 and 9
// are kept and saved as they are, but nothing in the game reads them, so the
// page shows no box for them.
struct Switch {
    int box, label, y, labelY;
};
const Switch kSwitches[] = {
    {OPTIONS_AUDIO_PREVIEW, 642, 206, 212},
    {OPTIONS_AUDIO_QUIET_DIALOGUE, 1814, 241, 247},
};

// Accepts either control of a category and answers null for any other id, such as the preview box.
// Callers that want only sliders compare the id with c->slider afterwards.
const Category* CategoryOf(int id) {
    for (const Category& c : kCategories)
        if (c.slider == id || c.mute == id) return &c;
    return nullptr;
}

// The profile's volume and switch of a category.
int32_t* VolumeField(PlayerProfile* p, int slider) {
    // Speech is the default case, so an id that is no category's slider would also end there;
    // callers pass ids taken from kCategories.
    switch (slider) {
    case OPTIONS_AUDIO_EFFECTS: return &p->effectsVolume;
    case OPTIONS_AUDIO_MUSIC: return &p->musicVolume;
    case OPTIONS_AUDIO_AMBIENT: return &p->ambientVolume;
    default: return &p->speechVolume;
    }
}
int32_t* OnField(PlayerProfile* p, int slider) {
    // The field says on, while the page's box says mute, so the two are opposites: a checked box
    // goes with 0 here.
    switch (slider) {
    case OPTIONS_AUDIO_EFFECTS: return &p->effectsOn;
    case OPTIONS_AUDIO_MUSIC: return &p->musicOn;
    case OPTIONS_AUDIO_AMBIENT: return &p->ambientOn;
    default: return &p->speechOn;
    }
}

// Takes a fraction from 0 to 1, whereas the profile and the sliders count in percent; callers
// divide by 100, so 75 becomes 0.75.
void SetVolume(int slider, float fraction) {
    switch (slider) {
    case OPTIONS_AUDIO_EFFECTS: miles_SetEffectsVolume(fraction); break;
    case OPTIONS_AUDIO_MUSIC: miles_SetMusicVolume(fraction); break;
    case OPTIONS_AUDIO_AMBIENT: miles_SetAmbientVolume(fraction); break;
    default: miles_SetSpeechVolume(fraction); break;
    }
}
// The switch is separate from the volume. A category silenced by Silence needs both its switch and
// its volume restored before it is heard.
void SetEnabled(int slider, int on) {
    switch (slider) {
    case OPTIONS_AUDIO_EFFECTS: sound_SetEffectsEnabled(on); break;
    case OPTIONS_AUDIO_MUSIC: sound_SetMusicEnabled(on); break;
    case OPTIONS_AUDIO_AMBIENT: sound_SetAmbientEnabled(on); break;
    default: sound_SetSpeechEnabled(on); break;
    }
}

int SliderValue(RWin* page, int id) {
    RWin* slider = rwin_GetChildByID(page, id);
    return slider ? (int)rwin_SendMessage(slider, RWM_SL_GETPOS, 0, 0) : 0;
}
void SetSliderValue(RWin* page, int id, int value) {
    if (RWin* slider = rwin_GetChildByID(page, id)) rwin_SendMessage(slider, RWM_SL_SETPOS, 0, value);
}
bool Checked(RWin* page, int id) { return rwin_GetCheck(page, id) == 1; }
bool PreviewOn(RWin* page) { return Checked(page, OPTIONS_AUDIO_PREVIEW); }

// The volume a slider gives its category: 0 while its mute box is checked.
float HeardFraction(RWin* page, const Category& c) {
    // The cast comes before the division: in whole numbers, 75 / 100 would be 0 and only a full
    // slider would be heard.
    return Checked(page, c.mute) ? 0.0f : (float)SliderValue(page, c.slider) / 100.0f;
}

// Music has no sample to loop, so its test is simply the stream running again. The samples loop
// until StopTestSounds ends them.
void StartTestSound(const Category& c) {
    if (!c.testFile) {
        miles_PauseMusic(0);
        return;
    }
    miles_LoopSample(sound_PrepareSample(c.testFile), c.sampleCategory);
}

void StopTestSounds(void) { miles_StopSamplesByCategory(kStopAllCategories); }

// Changes only the sound system, never the profile, so options_ApplyProfileAudio can bring the
// stored volumes and switches back afterwards.
void Silence(void) {
    StopTestSounds();
    miles_PauseMusic(1);
    for (const Category& c : kCategories) {
        SetVolume(c.slider, 0.0f);
        SetEnabled(c.slider, 0);
    }
}

void MakeSlider(RWin* page, const Category& c, int value) {
    RWinDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.parent = page;
    desc.id = c.slider;
    desc.flags = RWF_VISIBLE | RWF_KEEPSIZE;
    desc.font = kFont;
    desc.x = kSliderX;
    desc.y = c.sliderY;
    desc.width = kSliderWidth;
    desc.height = kSliderHeight;
    str_SafeCopy(desc.bitmap, kSliderBitmap, sizeof desc.bitmap);
    RWin* slider = rwin_CreateWindow(RWIN_KIND_SLIDER, &desc);
    if (!slider) return;
    rwin_SendMessage(slider, RWM_SL_SETRANGE, 0, rwin_SliderRange(0, 100));
    // A stored volume outside the range is pulled to its nearest end for the slider: -5 becomes 0
    // and 130 becomes 100. The profile itself changes only when the page is stored.
    rwin_SendMessage(slider, RWM_SL_SETPOS, 0, value < 0 ? 0 : value > 100 ? 100 : value);
}

void MakeBox(RWin* page, int id, int textId, int x, int y, int width, int height, int checked) {
    RWinDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.parent = page;
    desc.id = id;
    desc.flags = RWF_VISIBLE;
    desc.font = kFont;
    desc.textColour = kBoxColour;
    desc.x = x;
    desc.y = y;
    desc.width = width;
    desc.height = height;
    str_SafeCopy(desc.bitmap, kCheckBitmap, sizeof desc.bitmap);
    // Text id 0 leaves the box without a caption; the two switch boxes use this because Draw
    // writes their labels on the left.
    if (textId) str_SafeCopy(desc.text, text_GetText(textId), sizeof desc.text);
    RWin* box = rwin_CreateWindow(RWIN_KIND_CHECKBOX, &desc);
    if (box) box->state = checked ? 1 : 0;
}

// Fills the controls from the current profile. The mute box is the reverse of the profile's on
// field, so musicOn = 0 gives a checked box.
void Create(RWin* page) {
    PlayerProfile* p = playerprofile_GetCurrent();
    for (const Category& c : kCategories) {
        MakeSlider(page, c, *VolumeField(p, c.slider));
        MakeBox(page, c.mute, kMuteText, 450, c.muteY, 60, c.muteHeight, *OnField(p, c.slider) == 0);
    }
    MakeBox(page, OPTIONS_AUDIO_PREVIEW, 0, 450, 206, 60, 30, p->audioPreview != 0);
    MakeBox(page, OPTIONS_AUDIO_QUIET_DIALOGUE, 0, 450, 241, 60, 30, (p->optionsA & PLAYERPROFILE_QUIET_DIALOGUE) != 0);
}

void Show(RWin* page) {
    options_ShowPageButtons(page, 1);
    if (PreviewOn(page)) {
        // The stored volumes are set before the loops start, so a muted category's loop runs at
        // volume 0 from the beginning.
        options_ApplyProfileAudio();
        for (const Category& c : kCategories) StartTestSound(c);
    } else {
        Silence();
    }
    // Loads the test sounds into the cache, unheard.
    for (const Category& c : kCategories)
        if (c.testFile) sound_PlaySound(c.testFile, 0.0f, 0.0f, 0, c.testFolder, c.sampleCategory, 0.001f, 0);
}

// Volume and mute are stored independently: speech at 75 with its box checked gives speechVolume
// 75 and speechOn 0, so clearing the box later brings 75 back.
void Store(RWin* page) {
    PlayerProfile* p = playerprofile_GetCurrent();
    for (const Category& c : kCategories) {
        *VolumeField(p, c.slider) = SliderValue(page, c.slider);
        *OnField(p, c.slider) = Checked(page, c.mute) ? 0 : 1;
    }
    p->audioPreview = PreviewOn(page) ? 1 : 0;
    // Only this one bit of optionsA is changed, since the Game Play page keeps its own bits in the
    // same word.
    if (Checked(page, OPTIONS_AUDIO_QUIET_DIALOGUE))
        p->optionsA |= PLAYERPROFILE_QUIET_DIALOGUE;
    else
        p->optionsA &= ~PLAYERPROFILE_QUIET_DIALOGUE;
    // Reads back the profile just written, so it has to follow the assignments; it replaces the
    // silence or the preview volumes with the stored ones.
    options_ApplyProfileAudio();
    playerprofile_SaveAllProfiles();
    // The test samples loop, so without this they would play on after the window has closed.
    StopTestSounds();
    miles_ResumeAudio();
}

// Slider moves were heard but not stored, so applying the profile again is enough to undo them in
// the sound system.
void Cancel(void) {
    options_ApplyProfileAudio();
    StopTestSounds();
    miles_ResumeAudio();
}

void PreviewChanged(RWin* page) {
    playerprofile_GetCurrent()->audioPreview = PreviewOn(page) ? 1 : 0;
    // With the preview off the page falls silent again: loops end and the music pauses until a
    // slider is dragged.
    if (!PreviewOn(page)) {
        StopTestSounds();
        miles_PauseMusic(1);
        return;
    }
    for (const Category& c : kCategories) {
        if (!c.testFile) continue;
        // Silence may have switched the category off when the page was shown, so it is switched on
        // before its loop starts.
        SetEnabled(c.slider, 1);
        StartTestSound(c);
        SetVolume(c.slider, (float)SliderValue(page, c.slider) / 100.0f);
    }
    miles_ResumeAudio();
    // The loop above skips the music because it has no sample, so its volume is taken from the
    // slider here.
    SetVolume(OPTIONS_AUDIO_MUSIC, (float)SliderValue(page, OPTIONS_AUDIO_MUSIC) / 100.0f);
}

// Sets the controls first, because Store reads them, and so saves the defaults at once.
void Defaults(RWin* page) {
    SetSliderValue(page, OPTIONS_AUDIO_EFFECTS, kEffectsDefault);
    SetSliderValue(page, OPTIONS_AUDIO_MUSIC, kMusicDefault);
    SetSliderValue(page, OPTIONS_AUDIO_AMBIENT, kAmbientDefault);
    SetSliderValue(page, OPTIONS_AUDIO_SPEECH, kSpeechDefault);
    for (const Category& c : kCategories) rwin_SetCheck(page, c.mute, 0);
    for (const Switch& s : kSwitches) rwin_SetCheck(page, s.box, 0);
    Store(page);
    // The preview box was just cleared, so this call takes the branch that stops the loops and
    // pauses the music. Store has resumed the audio, and without this step the page would not be
    // silent again.
    PreviewChanged(page);
}

void DragStart(RWin* page, int id) {
    const Category* c = CategoryOf(id);
    if (!c || c->slider != id) return;
    if (PreviewOn(page) && !Checked(page, c->mute)) return;  // heard already
    // Reached with the preview off, or with it on for a muted category, so a muted one is also
    // heard during its drag. The switch has to be on first, since Silence turned it off.
    SetEnabled(c->slider, 1);
    StartTestSound(*c);
    SetVolume(c->slider, (float)SliderValue(page, c->slider) / 100.0f);
}

// Undoes what DragStart did. With the preview on, only the volume returns to what the mute box
// allows: a muted category dragged to 40 is heard at 0.4 and then drops back to 0.
void DragEnd(RWin* page, int id) {
    const Category* c = CategoryOf(id);
    if (!c || c->slider != id) return;
    if (PreviewOn(page)) {
        SetVolume(c->slider, HeardFraction(page, *c));
        return;
    }
    miles_PauseMusic(1);
    StopTestSounds();
}

void Control(RWin* page, int id) {
    const Category* c = CategoryOf(id);
    // Uses the slider alone and ignores the mute box, so that a muted category stays audible while
    // it is dragged; DragEnd applies the box again.
    if (c && id == c->slider) SetVolume(c->slider, (float)SliderValue(page, c->slider) / 100.0f);
    if (c && id == c->mute) SetVolume(c->slider, HeardFraction(page, *c));
    if (id == OPTIONS_AUDIO_PREVIEW) PreviewChanged(page);
    if (page->parent) rwin_SendMessage(page->parent, RWM_TC_ENABLEAPPLY, 0, 0);
}

void Draw(RWin* page) {
    // This hold is released at the end of the function, before the flush. A return added in
    // between would leave it on.
    primitive_BatchHold(1);
    for (const Category& c : kCategories)
        rwin_DrawText(page, kFont, text_GetText(c.label), kLabelX, c.labelY, kLabelColour, 0);
    for (const Switch& s : kSwitches)
        rwin_DrawText(page, kFont, text_GetText(s.label), kLabelX, s.labelY, kLabelColour, 0);
    // The picture belongs to the Game Play page and is null while no such page exists or its file
    // did not load; the sliders then appear without it.
    if (RWinBitmapSlot* deco = options_GetSliderDecoration())
        for (const Category& c : kCategories) {
            RWin* slider = rwin_GetChildByID(page, c.slider);
            if (slider && rwin_IsShown(slider))
                rwin_DrawBitmap(page, kSliderX, c.sliderY - 13, kSliderWidth, deco->height, deco, 0xFFFFFFFFu);
        }
    primitive_BatchHold(0);
    primitive_Flush();
}

}  // namespace

// Makes the sound system match the profile without changing the profile. A music volume of 50
// gives 0.5 when music is on; when it is off, the volume is 0 and the category is disabled too.
void options_ApplyProfileAudio(void) {
    PlayerProfile* p = playerprofile_GetCurrent();
    for (const Category& c : kCategories) {
        int on = *OnField(p, c.slider) != 0;
        SetVolume(c.slider, on ? (float)*VolumeField(p, c.slider) / 100.0f : 0.0f);
        SetEnabled(c.slider, on);
    }
}

// Routes the page's messages. The defaults command is tested against visibility because hidden
// pages receive it too, while OK and EXIT act even when another page is in front.
int64_t options_AudioPageProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: Create(window); break;
    case RWM_DRAW: Draw(window); break;
    case RWM_SHOW:
        if (a == RWIN_SHOW)
            Show(window);
        else if (a == RWIN_HIDE)
            StopTestSounds();
        break;
    case RWM_LBUTTONDOWN:
        if (b == 0 && a > 0) DragStart(window, (int)a);
        break;
    case RWM_LBUTTONUP:
        if (b == 0 && a > 0) DragEnd(window, (int)a);
        break;
    case RWM_COMMAND:
        if (a == RWIN_TC_OK || a == OPTIONS_BUTTON_MODE_OK)
            Store(window);
        else if (a == RWIN_TC_EXIT)
            Cancel();
        else if (a == OPTIONS_BUTTON_DEFAULTS && rwin_IsShown(window))
            Defaults(window);
        else if (a >= OPTIONS_AUDIO_EFFECTS && a <= OPTIONS_AUDIO_SPEECH_MUTE)
            Control(window, (int)a);
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}
