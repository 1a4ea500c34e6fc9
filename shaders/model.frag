// Model surfaces:
//   UNLIT          texture x vertex colour
//   LIT            the three scene lights and the ambient colour
//   TOON           two-tone shading by the character lights: light 1 is the
//                  key light, whose colour lights the side facing it; light
//                  0's colour fills the side turned away, and light 0 also
//                  rims the edges facing it, by its w
//   TEXTURED       texture 0; TWO_UV also texture 1 by the second
//                  coordinates
//   SPECULAR       a high-light from the key light: g_vecShininess x is the
//                  exponent, y the strength (4: full)
//   FRESNEL        the Fresnel colour at grazing angles
//   HAIR           the two hair high-lights: soft spots on the screen
//                  around the model's origin (g_vecHairHiLight: x, y the
//                  offset, z the strength, w the sharpness), within the
//                  band g_vecHHiLTexPrm x..y of the texture's v, z the
//                  spots' exponent, w their overall strength
//   SCREEN_STAGE0, SCREEN_STAGE2  the screen texture bound to that stage,
//                  at the pixel's place on the screen
// The aim colour is blended in by the aim colour rate's x, then the fog;
// a fading character's alpha drops with its fade values.

void main() {
  vec4 colour = v_colour;
#ifdef TEXTURED
  colour *= texture(s0, v_uv0);
#endif
#ifdef TWO_UV
  colour *= texture(s1, v_uv1);
#endif
#if defined(SCREEN_STAGE0)
  colour *= texture(s0, gl_FragCoord.xy / max(g_vecScreenSize.xy, vec2(1.0)));
#elif defined(SCREEN_STAGE2)
  colour *= texture(s2, gl_FragCoord.xy / max(g_vecScreenSize.xy, vec2(1.0)));
#endif

  vec3 normal = SafeNormalize(v_normal);
  vec3 to_eye = SafeNormalize(g_vecEyePos.xyz - v_world);
  vec3 key = vec3(0.0, 0.0, 1.0);
#if defined(LIT)
  vec3 light = g_vecAmbient.rgb;
  for (int i = 0; i < 3; ++i) {
    // Light directions point away from the light.
    vec3 toward = -SafeNormalize(g_vecLightDir(i).xyz);
    light += g_vecLightCol(i).rgb * max(dot(normal, toward), 0.0);
  }
  key = -SafeNormalize(g_vecLightDir(0).xyz);
  colour.rgb *= light;
#elif defined(TOON)
  key = SafeNormalize(g_vecCharConstLight(1).xyz);
  float band = smoothstep(-0.04, 0.04, dot(normal, key));
  vec3 light = mix(g_vecCharConstLightCol(0).rgb, g_vecCharConstLightCol(1).rgb, band);
  vec3 fill = SafeNormalize(g_vecCharConstLight(0).xyz);
  float rim = pow(1.0 - max(dot(normal, to_eye), 0.0), 3.0) * max(dot(normal, fill), 0.0);
  colour.rgb = colour.rgb * light + g_vecCharConstLightCol(0).rgb * rim * g_vecCharConstLight(0).w;
#endif

#ifdef SPECULAR
  vec3 halfway = SafeNormalize(key + to_eye);
  float shine = pow(max(dot(normal, halfway), 0.0), max(g_vecShininess.x, 1.0));
  colour.rgb += g_vecHighLightCol.rgb * shine * g_vecShininess.y * 0.25;
#endif
#ifdef FRESNEL
  colour.rgb += g_vecFresnelColor.rgb * pow(1.0 - max(dot(normal, to_eye), 0.0), 4.0);
#endif
#ifdef HAIR
  vec2 screen = gl_FragCoord.xy / max(g_vecScreenSize.xy, vec2(1.0));
  float in_band = step(g_vecHHiLTexPrm.x, v_uv0.y) * step(v_uv0.y, g_vecHHiLTexPrm.y);
  float spots = 0.0;
  for (int i = 0; i < 2; ++i) {
    vec4 h = g_vecHairHiLight(i);
    float reach = clamp(1.0 - length(screen - (v_origin + h.xy * 0.5)) * h.w, 0.0, 1.0);
    spots += h.z * pow(reach, max(g_vecHHiLTexPrm.z * 0.0625, 1.0));
  }
  colour.rgb += g_vecHighLightCol.rgb * spots * in_band * g_vecHHiLTexPrm.w;
#endif

  colour.rgb = mix(colour.rgb, g_vecAimColor.rgb, clamp(g_vecAimColorRate.x, 0.0, 1.0));
  colour.rgb = ApplyFog(colour.rgb, length(g_vecEyePos.xyz - v_world));
  // A fading character: 0 its normal look, 1 nothing of it; the near or
  // vanish fade runs over both of its halves.
  vec4 fade = g_vecCharaVector(2);
  float kept = (1.0 - clamp(fade.x, 0.0, 1.0)) * (1.0 - clamp(0.5 * (fade.y + fade.w), 0.0, 1.0));
  colour.a *= kept;
  AlphaTest(colour.a);
  qv_color = colour;
}
