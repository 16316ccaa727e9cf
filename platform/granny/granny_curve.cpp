// B-spline curves (knot searches, the sampling buffers, de Boor's
// evaluation) and the track-group builder.
//
// A curve holds one control per knot. The span that ends at knot k (time in
// [knot k-1, knot k)) is shaped by the controls k-d .. k and the knots
// k-d .. k+d-1 for degree d; for degree 1 that is the straight line between
// the two keys. Beyond the ends the curve is continued by the curve given as
// before or after (a looping curve: its knots shifted by its duration, its
// last key standing for its first), or else by mirrored knots and repeated
// end controls.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/granny/granny_internal.h"

// upper_bound finds the first knot strictly later than t, so a time exactly on a knot belongs to
// the span that starts there. The clamp keeps index and index - 1 valid for times outside the
// curve: with knots 0, 1, 2, t = 1 gives 2, t = -1 gives 1 and t = 2 gives 2. Knots must be in
// ascending order; fewer than two knots have no span and give 0.
int32_t GrannyFindKnot(int32_t KnotCount, const float* Knots, float t) {
    if (KnotCount <= 1 || !Knots) return 0;
    const float* above = std::upper_bound(Knots, Knots + KnotCount, t);
    int32_t index = static_cast<int32_t>(above - Knots);
    return std::clamp(index, 1, KnotCount - 1);
}

// Gives the same index as GrannyFindKnot, but cheaply when StartingIndex is near the answer, as in
// steady playback. The guess may be out of range, since it is clamped first.
int32_t GrannyFindCloseKnot(int32_t KnotCount, const float* Knots, float t, int32_t StartingIndex) {
    if (KnotCount <= 1 || !Knots) return 0;
    int32_t i = std::clamp(StartingIndex, 1, KnotCount - 1);
    // A short walk from the guess, then the search.
    for (int step = 0; step < 4; step++) {
        if (t < Knots[i - 1] && i > 1) {
            i--;
        } else if (t >= Knots[i] && i < KnotCount - 1) {
            i++;
        } else {
            return i;
        }
    }
    return GrannyFindKnot(KnotCount, Knots, t);
}

// This is the time of the last knot, not the distance from the first one, so a curve is taken to
// start at time 0.
float GrannyGetCurveDuration(const granny_curve* Curve) {
    return Curve && Curve->KnotCount > 0 ? Curve->Knots[Curve->KnotCount - 1] : 0.0f;
}

// ControlCount counts floats, not keys: 12 controls over 3 knots make a dimension of 4.
int32_t GrannyGetCurveDimension(const granny_curve* Curve) {
    return Curve && Curve->KnotCount > 0 ? Curve->ControlCount / Curve->KnotCount : 0;
}

namespace {

float KnotAt(const granny_curve* prior, const granny_curve* c, const granny_curve* post, int32_t j) {
    int32_t n = c->KnotCount;
    if (j >= 0 && j < n) return c->Knots[j];
    if (j < 0) {
        if (prior && prior->KnotCount >= 2) {
            int32_t m = prior->KnotCount - 1;
            // Rounded-up division: how many whole copies of prior lie between knot j and the
            // start. With prior knots 0, 1, 2, 3 (m = 3), j = -4 gives wraps = 2, index 2 and time
            // 2 - 2 * 3 = -4. The copies are laid to end at time 0.
            int32_t wraps = (-j + m - 1) / m;
            return prior->Knots[j + wraps * m] - wraps * prior->Knots[m];
        }
        float first = c->Knots[0];
        // Reflects the knot at the same distance inside the curve: knots 0, 1, 3 give -3 for j =
        // -2. Where there is no such knot, as with a single key, the spacing is one unit per
        // index.
        float mirror = (n > 1 && -j < n) ? c->Knots[-j] - first : static_cast<float>(-j);
        return first - mirror;
    }
    if (post && post->KnotCount >= 2) {
        int32_t m = post->KnotCount - 1;
        int32_t past = j - (n - 1);
        // The index into post runs from 1 to m, passing over its knot 0, which coincides with this
        // curve's last knot. With m = 3, past = 4 gives wraps = 2, so knot 1 is read and one
        // further duration of post is added.
        int32_t wraps = (past + m - 1) / m;
        return c->Knots[n - 1] + post->Knots[past - (wraps - 1) * m] + (wraps - 1) * post->Knots[m];
    }
    float last = c->Knots[n - 1];
    int32_t back = 2 * (n - 1) - j;
    float mirror = (n > 1 && back >= 0) ? last - c->Knots[back] : static_cast<float>(j - (n - 1));
    return last + mirror;
}

const float* ControlAt(const granny_curve* prior, const granny_curve* c, const granny_curve* post, int32_t j,
                       int32_t dimension) {
    int32_t n = c->KnotCount;
    // A neighbour of another dimension cannot be blended with this curve, so it is passed over and
    // the end control is repeated instead.
    if (j < 0 && prior && prior->KnotCount >= 2 && GrannyGetCurveDimension(prior) == dimension) {
        int32_t m = prior->KnotCount - 1;
        // The remainder of a negative number is negative in C++, hence the second step: j = -1
        // with m = 3 gives 2. The index stays below m, so key 0 is read where the neighbour's last
        // key would fall.
        int32_t index = ((j % m) + m) % m;
        return prior->Controls + static_cast<int64_t>(index) * dimension;
    }
    if (j >= n && post && post->KnotCount >= 2 && GrannyGetCurveDimension(post) == dimension) {
        int32_t m = post->KnotCount - 1;
        int32_t index = (j - (n - 1)) % m;
        return post->Controls + static_cast<int64_t>(index) * dimension;
    }
    j = std::clamp(j, 0, n - 1);
    return c->Controls + static_cast<int64_t>(j) * dimension;
}

}  // namespace

// Gathers what GrannySampleBSpline needs for one span. ti must have room for 2 * Degree floats and
// pi for (Degree + 1) * Dimension. The span itself lies between ti[d - 1] and ti[d]. Curve needs
// at least one knot, and Prior and Post may be null.
void GrannyConstructBSplineBuffers(int32_t Dimension, const granny_curve* Prior, const granny_curve* Curve,
                                   const granny_curve* Post, int32_t KnotIndex, float* ti, float* pi) {
    int32_t d = Curve->Degree;
    int32_t k = KnotIndex;
    for (int32_t m = 0; m < 2 * d; m++) ti[m] = KnotAt(Prior, Curve, Post, k - d + m);
    for (int32_t m = 0; m <= d; m++)
        memcpy(pi + m * Dimension, ControlAt(Prior, Curve, Post, k - d + m, Dimension), Dimension * sizeof(float));
}

// De Boor's algorithm on the buffers of one span. For degree 2 with ti = 0, 1, 2, 3, controls 0,
// 10, 20 and t = 1.5, the first round gives 12.5 and 7.5, and the second blends them half and half
// into 10.
void GrannySampleBSpline(int32_t Degree, int32_t Dimension, bool Normalize, const float* ti, const float* pi, float t,
                         float* Result) {
    int32_t d = std::clamp(Degree, 0, GrannyMaxCurveDegree);
    int32_t dim = std::clamp(Dimension, 0, GrannyMaxCurveDimension);
    // Sized for the largest degree and dimension; the clamps above keep the copy within it.
    float work[(GrannyMaxCurveDegree + 1) * GrannyMaxCurveDimension];
    memcpy(work, pi, (d + 1) * dim * sizeof(float));
    // Holds t inside the span, so times beyond it give the value at its edge instead of
    // extrapolating.
    if (d > 0) t = std::clamp(t, ti[d - 1], ti[d]);
    for (int32_t r = 1; r <= d; r++)
        for (int32_t j = d; j >= r; j--) {
            float low = ti[j - 1], high = ti[j + d - r];
            // Coinciding knots would divide by zero; alpha 0 takes the lower control instead.
            float alpha = high > low ? (t - low) / (high - low) : 0.0f;
            for (int32_t e = 0; e < dim; e++)
                work[j * dim + e] = (1 - alpha) * work[(j - 1) * dim + e] + alpha * work[j * dim + e];
        }
    memcpy(Result, work + d * dim, dim * sizeof(float));
    // A linear blend of unit vectors or quaternions comes out shorter than unit length.
    if (Normalize) granny_Normalize(Result, dim);
}

// ---- Track groups -----------------------------------------------------------------------
struct granny_track_group_builder {
    // Holds copies, so the caller's curve need not outlive the call that passed it in.
    struct CurveData {
        int32_t degree = 0;
        std::vector<float> knots, controls;
    };
    struct Transform {
        std::string name;
        CurveData position, orientation, scaleShear;
    };
    struct Vector {
        std::string name;
        CurveData value;
    };
    struct Text {
        std::string name;
        // Time and text, kept in the order they were added; nothing sorts them by time.
        std::vector<std::pair<float, std::string>> entries;
    };
    std::string name;
    std::vector<Transform> transforms;
    std::vector<Vector> vectors;
    std::vector<Text> texts;
    // The transform track being filled by the setters. It reaches the result only once
    // GrannyPushTransformTrack moves it into transforms.
    Transform current;
};

namespace {
// A null curve or one without knots becomes an empty CurveData, which Layout::Curve later writes
// as zero counts and null pointers.
granny_track_group_builder::CurveData Take(const granny_curve* c) {
    granny_track_group_builder::CurveData data;
    if (!c || c->KnotCount <= 0 || !c->Knots) return data;
    data.degree = c->Degree;
    data.knots.assign(c->Knots, c->Knots + c->KnotCount);
    if (c->Controls && c->ControlCount > 0) data.controls.assign(c->Controls, c->Controls + c->ControlCount);
    return data;
}

// Places pieces one after another in the caller's block, 8-aligned.
struct Layout {
    // Null for a measuring pass: used advances as usual, but the pieces come back as null and
    // nothing is written.
    uint8_t* base;
    size_t used = 0;
    void* Take(size_t size) {
        // Rounds the offset up to a multiple of 8, so 13 becomes 16. Only the offset is rounded,
        // so base must itself be 8-aligned.
        used = (used + 7) & ~size_t(7);
        void* at = base ? base + used : nullptr;
        used += size;
        return at;
    }
    const char* String(const std::string& s) {
        char* at = static_cast<char*>(Take(s.size() + 1));
        if (at) memcpy(at, s.c_str(), s.size() + 1);
        return at;
    }
    void Curve(const granny_track_group_builder::CurveData& data, granny_curve* c) {
        float* knots = static_cast<float*>(Take(data.knots.size() * sizeof(float)));
        float* controls = static_cast<float*>(Take(data.controls.size() * sizeof(float)));
        // Tested only after both arrays are taken, so that measuring counts the same bytes as
        // writing.
        if (!c) return;
        c->Degree = data.degree;
        c->KnotCount = static_cast<int32_t>(data.knots.size());
        c->Knots = data.knots.empty() ? nullptr : knots;
        c->ControlCount = static_cast<int32_t>(data.controls.size());
        c->Reserved = 0;
        c->Controls = data.controls.empty() ? nullptr : controls;
        if (c->Knots) memcpy(knots, data.knots.data(), data.knots.size() * sizeof(float));
        if (c->Controls) memcpy(controls, data.controls.data(), data.controls.size() * sizeof(float));
    }
};

// Runs once to measure and once to write. Both passes must take the same pieces in the same order,
// so each Take or String call stands outside the null tests; one moved inside would make the
// measured size too small. The group is taken first and so lies at the start of the block.
granny_track_group* Build(const granny_track_group_builder* b, Layout& out) {
    granny_track_group* g = static_cast<granny_track_group*>(out.Take(sizeof(granny_track_group)));
    auto* transforms =
        static_cast<granny_transform_track*>(out.Take(b->transforms.size() * sizeof(granny_transform_track)));
    auto* vectors = static_cast<granny_vector_track*>(out.Take(b->vectors.size() * sizeof(granny_vector_track)));
    auto* texts = static_cast<granny_text_track*>(out.Take(b->texts.size() * sizeof(granny_text_track)));
    if (g) {
        // The caller's block may hold anything, so fields not set below must be cleared.
        memset(g, 0, sizeof *g);
        GrannyMakeIdentity(&g->InitialPlacement);
        g->TransformTrackCount = static_cast<int32_t>(b->transforms.size());
        g->VectorTrackCount = static_cast<int32_t>(b->vectors.size());
        g->TextTrackCount = static_cast<int32_t>(b->texts.size());
        g->TransformTracks = g->TransformTrackCount ? transforms : nullptr;
        g->VectorTracks = g->VectorTrackCount ? vectors : nullptr;
        g->TextTracks = g->TextTrackCount ? texts : nullptr;
    }
    const char* name = out.String(b->name);
    if (g) g->Name = name;
    for (size_t i = 0; i < b->transforms.size(); i++) {
        granny_transform_track* t = transforms ? &transforms[i] : nullptr;
        const char* trackName = out.String(b->transforms[i].name);
        if (t) t->Name = trackName;
        out.Curve(b->transforms[i].position, t ? &t->PositionCurve : nullptr);
        out.Curve(b->transforms[i].orientation, t ? &t->OrientationCurve : nullptr);
        out.Curve(b->transforms[i].scaleShear, t ? &t->ScaleShearCurve : nullptr);
    }
    for (size_t i = 0; i < b->vectors.size(); i++) {
        granny_vector_track* v = vectors ? &vectors[i] : nullptr;
        const char* trackName = out.String(b->vectors[i].name);
        if (v) {
            v->Name = trackName;
            v->Reserved = 0;
        }
        out.Curve(b->vectors[i].value, v ? &v->ValueCurve : nullptr);
        // Read back from the curve just written, so it has to follow out.Curve; an empty curve
        // gives 0.
        if (v) v->Dimension = GrannyGetCurveDimension(&v->ValueCurve);
    }
    for (size_t i = 0; i < b->texts.size(); i++) {
        const auto& text = b->texts[i];
        granny_text_track* t = texts ? &texts[i] : nullptr;
        const char* trackName = out.String(text.name);
        auto* entries =
            static_cast<granny_text_track_entry*>(out.Take(text.entries.size() * sizeof(granny_text_track_entry)));
        if (t) *t = {trackName, static_cast<int32_t>(text.entries.size()), 0, entries};
        for (size_t e = 0; e < text.entries.size(); e++) {
            const char* s = out.String(text.entries[e].second);
            if (entries) entries[e] = {text.entries[e].first, 0, s};
        }
    }
    return g;
}
}  // namespace

// The counts are only hints for reserving space; more tracks may be pushed, and negative counts
// act as 0. The builder lives until GrannyEndTrackGroupInPlace deletes it.
granny_track_group_builder* GrannyBeginTrackGroup(const char* Name, int32_t VectorTrackCount,
                                                  int32_t TransformTrackCount, int32_t TextTrackCount) {
    auto* b = new granny_track_group_builder;
    b->name = Name ? Name : "";
    b->transforms.reserve(std::max(0, TransformTrackCount));
    b->vectors.reserve(std::max(0, VectorTrackCount));
    return b;
}

void GrannySetTransformTrackName(granny_track_group_builder* Builder, const char* Name) {
    if (Builder) Builder->current.name = Name ? Name : "";
}
void GrannySetTransformTrackPosition(granny_track_group_builder* Builder, const granny_curve* Curve) {
    if (Builder) Builder->current.position = Take(Curve);
}
void GrannySetTransformTrackOrientation(granny_track_group_builder* Builder, const granny_curve* Curve) {
    if (Builder) Builder->current.orientation = Take(Curve);
}
void GrannySetTransformTrackScaleShear(granny_track_group_builder* Builder, const granny_curve* Curve) {
    if (Builder) Builder->current.scaleShear = Take(Curve);
}
void GrannyPushTransformTrack(granny_track_group_builder* Builder) {
    if (!Builder) return;
    Builder->transforms.push_back(std::move(Builder->current));
    // A moved-from track has unspecified contents. The reset makes sure a curve not set for the
    // next track is empty rather than left over.
    Builder->current = {};
}
void GrannyPushScalarTrack(granny_track_group_builder* Builder, const char* Name, const granny_curve* Curve) {
    if (Builder) Builder->vectors.push_back({Name ? Name : "", Take(Curve)});
}
// Entries with the same track name, compared with case, gather in one text track, which is created
// on first use.
void GrannyAddTextEntry(granny_track_group_builder* Builder, const char* TrackName, float TimeStamp, const char* Text) {
    if (!Builder) return;
    std::string name = TrackName ? TrackName : "";
    auto it = std::find_if(Builder->texts.begin(), Builder->texts.end(),
                           [&](const granny_track_group_builder::Text& t) { return t.name == name; });
    if (it == Builder->texts.end()) {
        Builder->texts.push_back({name, {}});
        // push_back may have moved the storage, so the old iterator can no longer be used.
        it = Builder->texts.end() - 1;
    }
    it->entries.push_back({TimeStamp, Text ? Text : ""});
}

// Measures the builder as it stands; anything added later needs a new call.
int32_t GrannyGetResultingTrackGroupSize(const granny_track_group_builder* Builder) {
    if (!Builder) return 0;
    Layout measure{nullptr};
    Build(Builder, measure);
    return static_cast<int32_t>(measure.used);
}

// Memory must be 8-aligned and hold at least the size from GrannyGetResultingTrackGroupSize. The
// pointers in the group lead into that block, so it must stay in place while the group is used.
// The builder is deleted even when Memory is null.
granny_track_group* GrannyEndTrackGroupInPlace(granny_track_group_builder* Builder, void* Memory) {
    if (!Builder) return nullptr;
    granny_track_group* g = nullptr;
    if (Memory) {
        Layout out{static_cast<uint8_t*>(Memory)};
        g = Build(Builder, out);
    }
    delete Builder;
    return g;
}

// Ignores case and takes the first match. TrackGroupIndex may be null and is left untouched when
// nothing matches.
bool GrannyFindTrackGroupForModel(const granny_animation* Animation, const char* ModelName, int32_t* TrackGroupIndex) {
    if (!Animation || !ModelName) return false;
    for (int32_t i = 0; i < Animation->TrackGroupCount; i++) {
        const granny_track_group* g = Animation->TrackGroups[i];
        if (g && g->Name && strcasecmp(g->Name, ModelName) == 0) {
            if (TrackGroupIndex) *TrackGroupIndex = i;
            return true;
        }
    }
    return false;
}
