// The drawing side of the create/destroy functions: the pool of
// construction materials that buildings under construction ("QMConstruc")
// borrow for their look, and the private material copies of "QMConstRock".
// Both change only the drawn instance's materials; cdfuncdraw_Init hands
// them to the create/destroy table (game/sim/cdfunc.h), so programs without
// a renderer keep those names as functions that do nothing.
#pragma once
#include <cstdint>

struct DCB;
struct Material;

// Builds the pool when the device has programmable vertex and pixel shaders
// ("QM_Construction" from "materials\effectMaterials.rmt"; a failure is
// reported and leaves no pool) and registers the two functions. Always 1.
int cdfuncdraw_Init(void);
// Releases the pool, last first, and takes the functions back out.
void cdfuncdraw_Shutdown(void);

// The pool from a template (its reference is taken; refused, and released,
// when a pool exists). cdfuncdraw_Init calls it with the loaded template.
int cdfuncdraw_InitPool(Material* templ);

void cdfuncdraw_Construction(DCB* r, int event);
void cdfuncdraw_PrivateCopies(DCB* r, int event);

// The pool: its size (0 without one), a material and whether it is lent.
int cdfuncdraw_GetPoolSize(void);
Material* cdfuncdraw_GetPoolMaterial(int index);
int cdfuncdraw_IsLent(const Material* material);
// Lends a free pool material (the last free one first), copying the
// template when none is free; returns it back. Null without a pool.
Material* cdfuncdraw_Lend(void);
void cdfuncdraw_Return(Material* material);
