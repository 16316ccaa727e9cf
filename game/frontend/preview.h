// The hero preview: one hero outside the simulation that every front-end
// screen with a preview control shows (the campaign screen, the Kest screens),
// the front end's preview scene "KestScene" and the camera the hero's model
// file carries as its "camera2" object, which replaces the scene's camera
// whenever the previewed hero changes. Main thread only.
#pragma once
#include <cstdint>

struct DCB;
struct RWin;
struct ModelData;
struct Scene;
struct granny_file_info;

// Creates the preview scene; 1 (0 when the scene could not be made: the
// controls then draw only their backgrounds).
int frontend_InitPreview(void);
void frontend_ShutdownPreview(void);
// Makes the preview hero an instance of the definition and puts its model's
// camera into the scene. 0 or an id without a definition changes nothing; the
// id shown already changes nothing either.
void frontend_SetPreviewModel(int heroID);
// The hero shown: null while there is none (never set, or stripped when the
// front end was left).
const DCB* frontend_GetPreviewHero(void);
DCB* frontend_GetPreviewDCB(void);  // the record itself, for the front end's tick
Scene* frontend_GetPreviewScene(void);
// Puts the "camera2" object of a model file into the scene as its active
// camera "kestcam", replacing the camera it had; 0 when the file has no such
// object or there is no scene (the scene keeps its camera).
int frontend_TakePreviewCamera(Scene* scene, const granny_file_info* info);
// Makes the scene's active camera "kestcam" one that frames a hero of the
// model data whole, from its front and a little to its side; 0 without a
// scene or without the model's geometry (the scene keeps its camera).
int frontend_FrameHeroCamera(Scene* scene, const ModelData* data);
// The faction picture behind the hero: 1 and 2 for those mega factions, 0 for any other.
int frontend_PreviewBackgroundIndex(int megaFaction);
// How far the player has turned the hero shown (a binary angle, 0 facing
// the camera as the hero starts), and a turn by a sideways drag of that many
// pixels (a 256th of a turn each, positive to the right).
uint32_t frontend_GetPreviewTurn(void);
void frontend_TurnPreview(int pixels);
// The hero's world matrix for a turn: a rotation about the upright axis.
void frontend_PreviewTurnMatrix(uint32_t turn, float m[16]);
// A plain window's procedure that draws the preview hero into it; a drag
// across it with the left button turns the hero.
int64_t frontend_ModelPreviewProc(RWin* window, uint32_t message, int64_t a, int64_t b);
