// Vertex and index buffer managers (see vbmgr.h).
#include "shared/render/vbmgr.h"

#include <cstring>

#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/text.h"
#include "shared/core/textids.h"

namespace {

// The tail pointer of an empty list is the head itself, which lets an append link its node without
// an empty-list case. Since that head sits inside the manager, a manager copied by value would
// still point at the old one's head. Nodes already linked are forgotten here, not freed.
void bufmgr_Init(BufferNode* head, BufferNode** last) {
    memset(head, 0, sizeof(*head));
    *last = head;
}

// Appends a zero-filled node; null when the heap refuses.
BufferNode* bufmgr_Append(BufferNode** last) {
    BufferNode* node = (BufferNode*)MEM_ALLOC(sizeof(BufferNode), MEMA_ZERO, "BufferNode");
    if (!node) return nullptr;
    memset(node, 0, sizeof(*node));
    // The old tail must be read before it is moved on. The first node's previous is therefore the
    // head, not null.
    node->previous = *last;
    (*last)->next = node;
    *last = node;
    return node;
}

void bufmgr_ReleaseAll(BufferNode* head, BufferNode** last) {
    BufferNode* node = head->next;
    while (node) {
        // Read before the node is freed, as the link lives in the node.
        BufferNode* next = node->next;
        if (node->buffer) node->buffer->Release();
        MEM_FREE(node);
        node = next;
    }
    // The tail still points at a freed node until this resets it.
    bufmgr_Init(head, last);
}

// Empty nodes count too: two buffers made and one refused give 3. The head is not counted.
int bufmgr_Count(const BufferNode* head) {
    int n = 0;
    for (const BufferNode* node = head->next; node; node = node->next) n++;
    return n;
}

void bufmgr_ReportFailure(void) {
    REPORT_CAPTION(ERROR_LEVEL_ERROR, text_GetTextOr(TEXT_TEXTURE_CAPTION_ID, "d3d Error"), "%s",
                   text_GetTextOr(TEXT_BUFFER_NOT_CREATED_ID, "Unable to create a vertex or index buffer"));
}

uint32_t bufmgr_Usage(uint32_t flags) {
    return (uint32_t)D3DUSAGE_WRITEONLY | ((flags & BUFMGR_DYNAMIC) ? (uint32_t)D3DUSAGE_DYNAMIC : 0u);
}

// Direct3D 8 does not allow dynamic usage in the managed pool. Default-pool buffers must be
// released before a device reset, while managed ones survive it.
D3DPOOL bufmgr_Pool(uint32_t flags) { return (flags & BUFMGR_DYNAMIC) ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED; }

}  // namespace

void vbmgr_Init(VertexBufferManager* manager, IDirect3DDevice8* device) {
    if (!manager) return;
    bufmgr_Init(&manager->head, &manager->last);
    // No reference is added, so the device must outlive its use here.
    manager->device = device;
}

IDirect3DVertexBuffer8* vbmgr_CreateVertexBuffer(VertexBufferManager* manager, uint32_t length, uint32_t fvf,
                                                 uint32_t flags) {
    if (!manager || !manager->last) return nullptr;
    // The node is linked before the device is asked, which is why a refused buffer still leaves
    // one behind.
    BufferNode* node = bufmgr_Append(&manager->last);
    IDirect3DVertexBuffer8* buffer = nullptr;
    // Starts as a failure so that a missing node or device takes the same reporting path as a
    // refusal.
    HRESULT hr = D3DERR_INVALIDCALL;
    if (node && manager->device)
        hr = manager->device->CreateVertexBuffer(length, bufmgr_Usage(flags), fvf, bufmgr_Pool(flags), &buffer);
    if (D3D_FAILED(hr) || !buffer) {
        bufmgr_ReportFailure();
        return nullptr;
    }
    // The list keeps the creation reference and the caller gets a borrowed pointer, invalid after
    // the release of all unless the caller added its own reference.
    node->buffer = buffer;
    return buffer;
}

void vbmgr_ReleaseAll(VertexBufferManager* manager) {
    // A null tail marks a zeroed manager that was never initialised.
    if (manager && manager->last) bufmgr_ReleaseAll(&manager->head, &manager->last);
}

int vbmgr_GetCount(const VertexBufferManager* manager) { return manager ? bufmgr_Count(&manager->head) : 0; }

void ibmgr_Init(IndexBufferManager* manager, IDirect3DDevice8* device) {
    if (!manager) return;
    bufmgr_Init(&manager->head, &manager->last);
    manager->device = device;
}

IDirect3DIndexBuffer8* ibmgr_CreateIndexBuffer(IndexBufferManager* manager, uint32_t length, uint32_t flags) {
    if (!manager || !manager->last) return nullptr;
    BufferNode* node = bufmgr_Append(&manager->last);
    // Tested after the append, so the count still grows by one, and nothing is reported.
    if (length == 0) return nullptr;
    IDirect3DIndexBuffer8* buffer = nullptr;
    HRESULT hr = D3DERR_INVALIDCALL;
    if (node && manager->device)
        hr = manager->device->CreateIndexBuffer(length, bufmgr_Usage(flags), D3DFMT_INDEX16, bufmgr_Pool(flags),
                                                &buffer);
    if (D3D_FAILED(hr) || !buffer) {
        bufmgr_ReportFailure();
        return nullptr;
    }
    node->buffer = buffer;
    return buffer;
}

void ibmgr_ReleaseAll(IndexBufferManager* manager) {
    if (manager && manager->last) bufmgr_ReleaseAll(&manager->head, &manager->last);
}

int ibmgr_GetCount(const IndexBufferManager* manager) { return manager ? bufmgr_Count(&manager->head) : 0; }
