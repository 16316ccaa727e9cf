// The mission's drawing as the program's frame asks for it: the object pass
// (game/view/dcbdraw.h hands in its own) against the view set last, and the
// ground circles under objects that the interface marks.
#pragma once
#include <cstdint>

struct DCB;
struct View;

// The object pass of a drawn frame: the pass handed in with the view set
// last; nothing without one, or while the pass is hidden. The count of
// objects listed is kept as the mission's renderedObjectCount.
void mission_Render(void);
// The object pass (null: none), and the view it culls and sorts against
// (null: every object at depth 0). The view is not copied: it must live
// until the next mission_SetRenderView.
void mission_SetObjectPass(int (*pass)(const View* view));
void mission_SetRenderView(const View* view);
// Hides or shows a pass of mission_Render by name ("objects", any case):
// 1 when the name is one of its passes, 0 (nothing changed) otherwise.
int mission_SetHidden(const char* name, int hidden);
int mission_IsHidden(const char* name);

// A ground circle under an object in a colour kind of the selection
// circles (0 green, 1 dark green, 2 yellow, 3 red), of the sizes
// mission_SelectionCircleSize gives; the definition circle is the larger
// mark.
void mission_DrawSelectionCircle(const DCB* object, int kind);
void mission_DrawDefinitionCircle(const DCB* object, int kind);
