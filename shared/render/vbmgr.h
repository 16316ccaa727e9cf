// Vertex and index buffer managers: a manager creates buffers on one device and
// remembers every one, so that its owner (the terrain, the water) can throw all
// of them away with one call before a device reset and build them again after.
// The two managers have the same shape and share one list of nodes; a node whose
// creation failed stays in the list, empty. Main thread only.
#pragma once
#include <cstdint>

#include "platform/d3d8/d3d8.h"

struct BufferNode {
    IUnknown8* buffer;  // a vertex or index buffer, null when its creation failed
    BufferNode* next;
    BufferNode* previous;
};

// Owners embed the record; Init empties it (no allocation until a buffer is made).
struct VertexBufferManager {
    IDirect3DDevice8* device;
    BufferNode head;
    BufferNode* last;
};
struct IndexBufferManager {
    IDirect3DDevice8* device;
    BufferNode head;
    BufferNode* last;
};

// Flags bit 0: a dynamic buffer (write-only, dynamic usage, default pool);
// without it a static buffer in the managed pool.
constexpr uint32_t BUFMGR_DYNAMIC = 1;
// The text of a failed buffer creation (its caption is the texture caption, 646).
constexpr int TEXT_BUFFER_NOT_CREATED_ID = 647;

void vbmgr_Init(VertexBufferManager* manager, IDirect3DDevice8* device);
// The new buffer, or null after a level-1 report.
IDirect3DVertexBuffer8* vbmgr_CreateVertexBuffer(VertexBufferManager* manager, uint32_t length, uint32_t fvf,
                                                 uint32_t flags);
// Releases every buffer and frees every node; Init again before the next buffer.
void vbmgr_ReleaseAll(VertexBufferManager* manager);
int vbmgr_GetCount(const VertexBufferManager* manager);  // nodes in the list

void ibmgr_Init(IndexBufferManager* manager, IDirect3DDevice8* device);
// A 16-bit index buffer; a length of 0 adds an empty node and gives null.
IDirect3DIndexBuffer8* ibmgr_CreateIndexBuffer(IndexBufferManager* manager, uint32_t length, uint32_t flags);
void ibmgr_ReleaseAll(IndexBufferManager* manager);
int ibmgr_GetCount(const IndexBufferManager* manager);
