// The renderer's side of models: the materials of a model's triangle groups
// (found by name, made from the library the model file names, or copied from
// the row's template), its portrait camera, and the material calls instances
// make. The program names them at start-up; the headless tools, which start
// no renderer, do not, and so link none of it. Main thread only.
#pragma once

#include "shared/world/modeldata.h"

// Names the renderer's calls to model data builds and to instances.
void modelmaterials_Install(void);
// Back to the defaults: builds make no materials and no camera.
void modelmaterials_Uninstall(void);
const ModelDataDrawing* modelmaterials_GetDrawing(void);
// The name of the plain team texture, bound where a model material's team
// and cloud stage (the second stage of its first pass) has none.
constexpr const char* MODELMATERIALS_NULL_TEAM_TEXTURE = "NULL_TM.dds";
// Binds that texture on the material's second stage of its first pass when
// the stage exists and holds no texture; nothing otherwise.
void modelmaterials_EnsureTeamTexture(Material* material);
