// Sprites and screen vertices: positions already in clip space; the
// transformed sprites (TRANSFORMED) go through g_matWVP.
layout(location = 0) in vec3 a_position;
layout(location = 4) in vec4 a_colour;
layout(location = 6) in vec2 a_uv0;

void main() {
  vec4 position = vec4(a_position, 1.0);
#ifdef TRANSFORMED
  position = RowTransform(position, kMatWVP);
#endif
  gl_Position = position;
#ifdef COLOURED
  v_colour = a_colour * g_vecColorScale;
#else
  v_colour = g_vecColorScale;
#endif
  v_uv0 = a_uv0;
  v_uv1 = a_uv0;
  v_normal = vec3(0.0, 0.0, 1.0);
  v_world = vec3(0.0);
  v_origin = vec2(0.0);
}
