// Full-screen movies, least form (see movie.h).
#include "shared/sound/movie.h"

#include "shared/core/error.h"
#include "shared/render/d3d.h"

namespace {
struct MovieData {
    int skipped;
};
MovieData movies;
}  // namespace

int movie_Play(const char* fileName, int flag) {
    movies.skipped++;
    REPORT(ERROR_LEVEL_DEBUG, "movie_Play(): Movies\\%s skipped", fileName ? fileName : "(null)");
    return 1;
}

// One cleared frame; before the device exists the window's own black background shows.
void movie_PaintBlack(HWND window) {
    if (d3d_BeginFrame()) d3d_EndFrame();
}

int movie_GetSkippedCount(void) { return movies.skipped; }
