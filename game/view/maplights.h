// The scenes and their lights as the map writer takes them: the game's saved
// games keep the lights as they stand, the editor's export the document's.
#pragma once

struct Scene;

// Hands the map writer every scene (up to the file's limit, with a warning
// past it) and each scene's lights in its kind order, each light written
// once. Lights that belong to a model (they have an owner) are the model's,
// not the map's, and stay out.
void maplights_SetSceneData(Scene* const* scenes, int count);
