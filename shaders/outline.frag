// The outline pass: the outline colour times the colour scale, cut out by
// the texture's alpha; RIM tints it by the texture's colour. The aim
// outline colour is blended in by the aim colour rate's y; FOG fogs it.

void main() {
  vec4 texel = texture(s0, v_uv0);
  vec4 colour = g_vecOutlineCol * g_vecColorScale;
  colour.a *= texel.a;
#ifdef RIM
  colour.rgb *= texel.rgb;
#endif
  colour.rgb = mix(colour.rgb, g_vecAimOutlineColor.rgb, clamp(g_vecAimColorRate.y, 0.0, 1.0));
#ifdef FOG
  colour.rgb = ApplyFog(colour.rgb, length(g_vecEyePos.xyz - v_world));
#endif
  // A fading character's outline fades with it.
  vec4 fade = g_vecCharaVector(2);
  colour.a *= (1.0 - clamp(fade.x, 0.0, 1.0)) * (1.0 - clamp(0.5 * (fade.y + fade.w), 0.0, 1.0));
  AlphaTest(colour.a);
  qv_color = colour;
}
