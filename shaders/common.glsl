// Shared by every program of the package: where the shader constants live
// in the register files, the values passed from vertex to pixel programs
// (one set for all, so any vertex program links with any pixel program),
// and small helpers.
//
// Matrices are four registers holding their rows; points are row vectors,
// p' = p x M.

#ifdef QV_VERTEX

const int kMatWorld = 0;
const int kMatWVP = 8;
const int kBonePalette = 16;  // 32 matrices
const int kMaxBone = 31;

#define g_vecEyePos vc[149]
#define g_vecOutlineParam vc[166]
#define g_vecColorScale vc[167]
#define g_vecUVScale(i) vc[168 + (i)]
#define g_vecWldScreen vc[189]

// p x the matrix whose rows start at register first.
vec4 RowTransform(vec4 p, int first) {
  return p.x * vc[first] + p.y * vc[first + 1] + p.z * vc[first + 2] + p.w * vc[first + 3];
}
// A direction: the rotation part only.
vec3 RowRotate(vec3 v, int first) {
  return v.x * vc[first].xyz + v.y * vc[first + 1].xyz + v.z * vc[first + 2].xyz;
}

#define PASSED out

#else

#define g_vecEyePos pc[149]
#define g_vecLightDir(i) pc[154 + (i)]
#define g_vecLightCol(i) pc[157 + (i)]
#define g_vecAmbient pc[160]
#define g_vecHighLightCol pc[164]
#define g_vecOutlineCol pc[165]
#define g_vecColorScale pc[167]
#define g_vecScreenSize pc[174]
#define g_fRenderState_AlphaTest_Ref pc[176]
#define g_vecFogColor pc[177]
#define g_vecFogPrm pc[178]
#define g_vecFresnelColor pc[179]
#define g_vecShininess pc[180]
#define g_vecCharConstLight(i) pc[181 + (i)]
#define g_vecCharConstLightCol(i) pc[183 + (i)]
#define g_vecHairHiLight(i) pc[186 + (i)]
#define g_vecHHiLTexPrm pc[188]
#define g_vecAimColor pc[193]
#define g_vecAimOutlineColor pc[194]
#define g_vecAimColorRate pc[195]
// A and B pass through as (1, 1, 1, 0); C = (colour fade, near or vanish
// first half, colour fade, near or vanish second half).
#define g_vecCharaVector(i) pc[28 + (i)]

// Drops pixels whose alpha does not exceed the alpha-test reference (0:
// the test is off).
void AlphaTest(float alpha) {
  float reference = g_fRenderState_AlphaTest_Ref.x;
  if (reference > 0.0 && alpha <= reference) discard;
}

// Fog parameters: x = 1 keeps the picture clear, z is the fog's strength;
// the fog colour's w is its density per unit of distance from the eye.
vec3 ApplyFog(vec3 colour, float distance) {
  float amount = (1.0 - clamp(g_vecFogPrm.x, 0.0, 1.0)) * clamp(g_vecFogPrm.z, 0.0, 1.0) *
                 (1.0 - exp(-max(g_vecFogColor.w, 0.0) * distance));
  return mix(colour, g_vecFogColor.rgb, amount);
}

vec3 SafeNormalize(vec3 v) {
  float length2 = dot(v, v);
  return length2 > 0.0 ? v * inversesqrt(length2) : vec3(0.0, 0.0, 1.0);
}

#define PASSED in

#endif

PASSED vec2 v_uv0;
PASSED vec2 v_uv1;
PASSED vec4 v_colour;   // vertex colour x colour scale
PASSED vec3 v_normal;   // world space
PASSED vec3 v_world;    // world position
PASSED vec2 v_origin;   // the model origin on the screen, 0..1, y down
