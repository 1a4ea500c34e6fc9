// Shared by the effect programs: the values passed from vertex to pixel
// programs (one set for all, so any vertex program links with any pixel
// program). Matrices are four registers holding their columns; positions
// are row vectors, p' = p x M.

#ifdef QV_VERTEX
#define PASSED out
#else
#define PASSED in
#endif

PASSED vec4 v_colour;  // the vertex colour
PASSED vec2 v_uv1;     // layer 1
PASSED vec4 v_colour1;
PASSED vec2 v_uv2;     // layer 2
PASSED vec4 v_colour2;
PASSED vec4 v_clip;        // the clip position, for screen coordinates and depth
PASSED float v_view_depth; // for fog
PASSED vec3 v_half;        // tangent-space half vector (normal-mapped second layer)
