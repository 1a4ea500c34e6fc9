// Every effect pixel program. Switches: LAYERS1 / LAYERS2 and, with two,
// how the second combines (COMBINE_ADD, COMBINE_SUB, COMBINE_MUL,
// COMBINE_DIFF, COMBINE_NORMAL, COMBINE_DISPLACE); SCREEN1 / SCREEN2 (the
// layer takes the pixel's screen position); SOFT; FOG; POINT and TEXTURED.
// The alpha test is the device's.

#define colorScale pc[1]
#define fogColor pc[2]
#define fogArea pc[3]
#define invProjMat 4
#define specular pc[8]
#define softParam pc[9]
#define distDMapMid pc[10]
#define baseTex s0
#define subTex s1
#define depthTex s2

vec4 InverseProject(vec4 p) {
  return vec4(dot(p, pc[invProjMat]), dot(p, pc[invProjMat + 1]), dot(p, pc[invProjMat + 2]),
              dot(p, pc[invProjMat + 3]));
}
float ViewDepth(vec2 ndc, float depth) {
  vec4 v = InverseProject(vec4(ndc, depth, 1.0));
  return v.w != 0.0 ? v.z / v.w : v.z;
}

void main() {
  vec2 ndc = v_clip.w != 0.0 ? v_clip.xy / v_clip.w : vec2(0.0);
  vec2 screen = vec2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
  vec4 colour = v_colour;
  vec2 uv1 = v_uv1;
  vec2 uv2 = v_uv2;
#ifdef SCREEN1
  uv1 = screen;
#endif
#ifdef SCREEN2
  uv2 = screen;
#endif

#ifdef POINT
#ifdef TEXTURED
  colour *= texture(baseTex, gl_PointCoord);
#endif
#else
#if defined(LAYERS1) || defined(LAYERS2)
#ifdef LAYERS2
  vec4 sub = texture(subTex, uv2) * v_colour2;
#ifdef COMBINE_DISPLACE
  uv1 += (sub.xy - distDMapMid.xy / 255.0) * sub.a;
#endif
#endif
  colour *= texture(baseTex, uv1) * v_colour1;
#ifdef COMBINE_ADD
  colour.rgb += sub.rgb * sub.a;
#endif
#ifdef COMBINE_SUB
  colour.rgb -= sub.rgb * sub.a;
#endif
#ifdef COMBINE_MUL
  colour *= sub.a;
#endif
#ifdef COMBINE_DIFF
  colour.rgb = sub.rgb * sub.a - colour.rgb;
#endif
#ifdef COMBINE_NORMAL
  vec3 n = normalize(texture(subTex, uv2).xyz * 2.0 - 1.0);
  float hl = dot(v_half, v_half);
  vec3 h = hl > 0.0 ? v_half * inversesqrt(hl) : vec3(0.0, 0.0, 1.0);
  colour.rgb += specular.rgb * pow(max(0.0, dot(n, h)), specular.w);
#endif
#ifdef COMBINE_DISPLACE
  colour.a *= sub.a;
#endif
  colour = clamp(colour, 0.0, 1.0);
#endif
#endif

#ifdef SOFT
  float scene = ViewDepth(ndc, texture(depthTex, screen).r);
  float own = ViewDepth(ndc, v_clip.w != 0.0 ? v_clip.z / v_clip.w : 0.0);
  colour.a *= clamp(abs(softParam.x) * abs(scene - own), 0.0, 1.0) * softParam.y + softParam.z;
#endif
#ifdef FOG
  float f = clamp(fogArea.y * v_view_depth + fogArea.x, 0.0, 1.0);
  colour.rgb = mix(fogColor.rgb, colour.rgb, f);
#endif
  qv_color = clamp(colour * colorScale, 0.0, 1.0);
}
