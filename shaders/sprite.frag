// Sprites of the interface. Blending follows the shader kind (alpha blend,
// additive, subtractive, opaque copy, opaque composite); these programs
// decide the colour:
//   TEXTURED        texture x vertex colour
//   TINT            the vertex colour with the texture's alpha (silhouettes)
//   ADD_COLOUR      texture + vertex colour (flashes)
//   MASK_RED        the vertex colour with the texture's red as alpha
//   OPAQUE_TEXTURE  the texture's colour, the vertex alpha
//   SCREEN          the texture at the pixel's place on the screen
//                   (g_vecLightCol 0: screen size in pixels)
//   GRADIENT        colour pair (g_vecLightCol 0 and 1): each channel maps
//                   from the first colour to the second
//   ALPHA_GRADIENT  the colour pair by the texture's alpha
//   LUMINANCE       grey by the weights g_vecLightCol 0, tinted by 1
//   GRADIENT_LUMA   the colour pair by the luminance (weights
//                   g_vecLightDir 0), times g_vecLightDir 1 plus 2;
//                   INVERT turns the luminance over, GLOW makes it the alpha

void main() {
  vec4 colour = v_colour;
#if defined(SCREEN)
  colour *= texture(s0, gl_FragCoord.xy / max(g_vecLightCol(0).xy, vec2(1.0)));
#elif defined(TEXTURED)
  vec4 texel = texture(s0, v_uv0);
#if defined(TINT)
  colour.a *= texel.a;
#elif defined(ADD_COLOUR)
  colour = vec4(texel.rgb + colour.rgb, texel.a * colour.a);
#elif defined(MASK_RED)
  colour.a *= texel.r;
#elif defined(OPAQUE_TEXTURE)
  colour.rgb *= texel.rgb;
#elif defined(ALPHA_GRADIENT)
  colour = vec4(mix(g_vecLightCol(0).rgb, g_vecLightCol(1).rgb, texel.a) * colour.rgb, colour.a * texel.a);
#else
  colour *= texel;
#endif
#endif

#if defined(GRADIENT)
  colour.rgb = mix(g_vecLightCol(0).rgb, g_vecLightCol(1).rgb, colour.rgb);
#elif defined(LUMINANCE)
  colour = vec4(vec3(dot(colour.rgb, g_vecLightCol(0).rgb)) * g_vecLightCol(1).rgb, colour.a * g_vecLightCol(1).a);
#elif defined(GRADIENT_LUMA)
  float luma = clamp(dot(colour.rgb, g_vecLightDir(0).rgb), 0.0, 1.0);
#ifdef INVERT
  luma = 1.0 - luma;
#endif
  colour.rgb = mix(g_vecLightCol(0).rgb, g_vecLightCol(1).rgb, luma) * g_vecLightDir(1).rgb + g_vecLightDir(2).rgb;
#ifdef GLOW
  colour.a *= luma;
#endif
#endif

  AlphaTest(colour.a);
  qv_color = colour;
}
