// Full-screen movies, least form (see movie.h).
#include "shared/movie.h"

#include <SDL2/SDL.h>

#include "shared/error.h"
#include "shared/str.h"

namespace {
// Stands in for movie playback by counting and reporting each request, and paints a window black
// through its SDL surface.
struct MovieData {
    int skipped;
};
MovieData movies;
}  // namespace

int movie_Play(const char* fileName, int flag) {
    movies.skipped++;
    error_Report(__FILE__, __LINE__, 5, str_Format("movie_Play(): Movies\\%s skipped", fileName ? fileName : "(null)"),
                 nullptr, 0, 0);
    return 1;
}

void movie_PaintBlack(HWND window) {
    SDL_Window* w = window ? GetSDLWindow(window) : nullptr;
    SDL_Surface* s = w ? SDL_GetWindowSurface(w) : nullptr;
    if (!s) return;
    // The fill changes just the surface in memory; the update call after it brings the black to
    // the screen.
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    SDL_UpdateWindowSurface(w);
}

int movie_GetSkippedCount(void) { return movies.skipped; }
