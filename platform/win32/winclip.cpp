// The clipboard on SDL's (see winclip.h). Blocks are tracked by address, so
// that a stale or foreign handle is refused instead of read.
#include "platform/win32/winclip.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>
#include "platform/win32/winsdl.h"
#include "platform/win32/winuser_internal.h"

namespace {

struct Block {
    std::vector<unsigned char> bytes;
};

struct Clipboard {
    std::unordered_map<Block*, std::unique_ptr<Block>> blocks;
    bool open = false;
    HWND owner = nullptr;
    Block* data = nullptr;  // the clipboard's own block: the last text read or given
};

Clipboard& clipboard() {
    static Clipboard c;
    return c;
}

Block* winclip_Find(HGLOBAL handle) {
    auto& blocks = clipboard().blocks;
    auto at = blocks.find((Block*)handle);
    return at == blocks.end() ? nullptr : at->second.get();
}

// The clipboard lets go of the block it owns.
void winclip_DropData(void) {
    Clipboard& c = clipboard();
    if (c.data) GlobalFree(c.data);
    c.data = nullptr;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
    auto block = std::make_unique<Block>();
    block->bytes.assign(bytes ? bytes : 1, 0);  // zeroed whatever the flags: never uninitialised bytes
    (void)flags;
    Block* handle = block.get();
    clipboard().blocks.emplace(handle, std::move(block));
    return handle;
}

void* GlobalLock(HGLOBAL handle) {
    Block* block = winclip_Find(handle);
    return block ? block->bytes.data() : nullptr;
}

BOOL GlobalUnlock(HGLOBAL handle) {
    (void)handle;
    return 0;  // no lock count is kept: the block never moves
}

size_t GlobalSize(HGLOBAL handle) {
    Block* block = winclip_Find(handle);
    return block ? block->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
    if (!winclip_Find(handle)) return handle;
    Clipboard& c = clipboard();
    if (c.data == handle) c.data = nullptr;
    c.blocks.erase((Block*)handle);
    return nullptr;
}

// SDL's clipboard needs SDL's video: a program that uses the clipboard has
// SDL as its window system, installed here if it was not before.
static int winclip_StartVideo(void) {
    if (!winuser_InstalledVideo()) winsdl_Install();
    return winuser_InitVideo();
}

BOOL OpenClipboard(HWND owner) {
    Clipboard& c = clipboard();
    if (c.open || !winclip_StartVideo()) return 0;
    c.open = true;
    c.owner = owner;
    return 1;
}

BOOL CloseClipboard(void) {
    Clipboard& c = clipboard();
    if (!c.open) return 0;
    winclip_DropData();
    c.open = false;
    c.owner = nullptr;
    return 1;
}

BOOL EmptyClipboard(void) {
    Clipboard& c = clipboard();
    if (!c.open) return 0;
    winclip_DropData();
    return SDL_SetClipboardText("") == 0;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    if (format != CF_TEXT || !winclip_StartVideo()) return 0;
    return SDL_HasClipboardText() == SDL_TRUE;
}

HANDLE GetClipboardData(UINT format) {
    Clipboard& c = clipboard();
    if (!c.open || format != CF_TEXT) return nullptr;
    char* text = SDL_GetClipboardText();  // "" when there is none; always freed with SDL_free
    if (!text) return nullptr;
    size_t length = strlen(text);
    HANDLE block = nullptr;
    if (length) {
        block = GlobalAlloc(GMEM_MOVEABLE, length + 1);
        memcpy(GlobalLock(block), text, length + 1);
        GlobalUnlock(block);
        winclip_DropData();
        c.data = (Block*)block;
    }
    SDL_free(text);
    return block;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    Clipboard& c = clipboard();
    Block* block = winclip_Find(data);
    if (!c.open || format != CF_TEXT || !block) return nullptr;
    // The text ends at its terminator, or at the block's end when it has none.
    const unsigned char* bytes = block->bytes.data();
    size_t length = strnlen((const char*)bytes, block->bytes.size());
    std::vector<char> text(bytes, bytes + length);
    text.push_back(0);
    if (SDL_SetClipboardText(text.data()) != 0) return nullptr;
    if (c.data != block) winclip_DropData();
    c.data = block;
    return data;
}
