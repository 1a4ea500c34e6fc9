// Models and the primitive drawer: lit vertices, skinned by up to four bones
// of the bone palette (SKINNED), with vertex colour (COLOURED), pushed out
// along their normals for the outline pass (OUTLINE).
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_blend_weight;
layout(location = 2) in vec4 a_blend_indices;
layout(location = 3) in vec4 a_normal;
layout(location = 4) in vec4 a_colour;
layout(location = 6) in vec2 a_uv0;
layout(location = 7) in vec2 a_uv1;

void main() {
  vec4 position = vec4(a_position, 1.0);
  // Normals arrive as the bytes trunc((n + 1) x 127), read as 0..1.
  vec3 normal = a_normal.xyz * (255.0 / 127.0) - 1.0;
#ifdef SKINNED
  vec4 skinned = vec4(0.0);
  vec3 skinned_normal = vec3(0.0);
  float total = 0.0;
  for (int k = 0; k < 4; ++k) {
    float weight = a_blend_weight[k];
    if (weight <= 0.0) continue;
    int first = kBonePalette + 4 * min(int(a_blend_indices[k] + 0.5), kMaxBone);
    skinned += weight * RowTransform(position, first);
    skinned_normal += weight * RowRotate(normal, first);
    total += weight;
  }
  if (total > 0.0) {
    position = skinned / total;
    normal = skinned_normal;
  }
#endif
#ifdef OUTLINE
  // The outline width is in thousandths of the distance to the eye, so the
  // contour keeps its thickness on the screen (about a pixel per unit at
  // 720 lines).
  float distance = length(RowTransform(position, kMatWorld).xyz - g_vecEyePos.xyz);
  float normal_length = length(normal);
  if (normal_length > 0.0) position.xyz += normal / normal_length * g_vecOutlineParam.x * 0.001 * distance;
#endif
  gl_Position = RowTransform(position, kMatWVP);
  v_world = RowTransform(position, kMatWorld).xyz;
  v_normal = RowRotate(normal, kMatWorld);
  // Texture vector i: x and y the binding's constants, z and w its offset.
  v_uv0 = a_uv0 + g_vecUVScale(0).zw;
  v_uv1 = a_uv1 + g_vecUVScale(1).zw;
#ifdef COLOURED
  v_colour = a_colour * g_vecColorScale;
#else
  v_colour = g_vecColorScale;
#endif
  v_origin = g_vecWldScreen.xy;
}
