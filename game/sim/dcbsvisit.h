// The object registry's visit (see statevisit.h): one object's record and,
// when it has one of its own, its state block, every field named once.
//
// What the two records keep beyond the visited fields is named there too:
// derived (rebuilt after a load: the model's bounds and bones, the function
// pointers chosen by kind and state, the path and neighbour-list pointers
// the movement part's own block restores, the mine's occupant pointers
// from their ids) or local (the view's highlights, glows, shakes, voices and
// scale, the numbered groups, the fog's visibility bits, the camera).
#pragma once

struct DCB;
struct StateVisit;

// The record of the slot, then its own state block when it has one
// (dcbs_HasOwnState). The caller has begun the record's line.
void dcbsvisit_Object(StateVisit* v, DCB* r);
// The state block alone (for a caller that reads into a block of its own).
void dcbsvisit_Head(StateVisit* v, DCB* r);
void dcbsvisit_Extra(StateVisit* v, DCB* r);
