// Every effect vertex program. Switches: QUAD (quads and trails), MODEL
// (model particles) or POINT; LAYERS1 / LAYERS2; NORMALMAP (the second
// layer is a normal map: tangent frame in the vertex); SCREEN (a layer
// takes screen coordinates); SOFT; FOG; RIM; LIGHT; TEXTURED (points).

#define viewMat 0
#define projMat 4
#define worldMat 8
#define texOffset vc[12]
#define tex1Rotate vc[13]
#define tex2Rotate vc[14]
#define tex1ColorScale vc[15]
#define tex2ColorScale vc[16]
#define positionOffset vc[17]
#define diffuseColor vc[18]
#define lightDir vc[19]
#define lightColor vc[20]
#define ambientLightColor vc[21]
#define emissionColor vc[22]
#define falloffParam vc[23]
#define falloffColor1 vc[24]
#define falloffColor2 vc[25]

layout(location = 0) in vec3 a_position;
layout(location = 3) in vec3 a_normal;
layout(location = 4) in vec4 a_colour;
layout(location = 6) in vec4 a_tex0;
layout(location = 7) in vec4 a_tex1;
layout(location = 8) in vec4 a_tex2;
layout(location = 9) in vec4 a_tex3;
layout(location = 14) in vec3 a_tangent;
layout(location = 15) in vec3 a_binormal;

vec4 Transform(vec4 p, int first) {
  return vec4(dot(p, vc[first]), dot(p, vc[first + 1]), dot(p, vc[first + 2]), dot(p, vc[first + 3]));
}
vec3 Rotate(vec3 v, int first) {
  return vec3(dot(v, vc[first].xyz), dot(v, vc[first + 1].xyz), dot(v, vc[first + 2].xyz));
}

void main() {
  vec4 world = Transform(vec4(a_position + positionOffset.xyz, 1.0), worldMat);
  vec4 view = Transform(world, viewMat);
  vec4 clip = Transform(view, projMat);
  gl_Position = clip;
  v_clip = clip;
  v_view_depth = 0.0;
#ifdef FOG
  v_view_depth = view.z;
#endif
  vec4 colour = a_colour;
  v_uv1 = vec2(0.0);
  v_uv2 = vec2(0.0);
  v_colour1 = vec4(1.0);
  v_colour2 = vec4(1.0);
  v_half = vec3(0.0, 0.0, 1.0);

#ifdef MODEL
  colour *= diffuseColor;
  vec3 normal = normalize(Rotate(a_normal, worldMat));
#ifdef RIM
  vec3 eye = normalize(falloffParam.xyz - world.xyz);
  float facing = pow(abs(dot(normal, eye)), falloffParam.w);
  colour *= mix(falloffColor2, falloffColor1, facing);
#endif
#ifdef LIGHT
  colour.rgb = colour.rgb * (lightColor.rgb * clamp(-dot(lightDir.xyz, normal), 0.0, 1.0) +
                             ambientLightColor.rgb) + emissionColor.rgb;
#endif
  vec2 uv = a_tex0.xy;
  v_uv1 = vec2(dot(tex1Rotate.xy, uv), dot(tex1Rotate.zw, uv)) + texOffset.xy;
  v_uv2 = vec2(dot(tex2Rotate.xy, uv), dot(tex2Rotate.zw, uv)) + texOffset.zw;
  v_colour1 = tex1ColorScale;
  v_colour2 = tex2ColorScale;
#endif

#ifdef QUAD
#if defined(LAYERS1) || defined(LAYERS2)
  v_uv1 = a_tex0.xy;
  v_colour1 = a_tex1;
#endif
#ifdef LAYERS2
  v_uv2 = a_tex2.xy;
  v_colour2 = a_tex3;
#endif
#ifdef NORMALMAP
  vec3 n = normalize(Rotate(a_normal, worldMat));
  vec3 t = normalize(Rotate(a_tangent, worldMat));
  vec3 b = normalize(Rotate(a_binormal, worldMat));
  vec3 to_light = -lightDir.xyz;
  vec3 to_eye = falloffParam.xyz - world.xyz;
  vec3 l = vec3(dot(to_light, t), dot(to_light, b), dot(to_light, n));
  vec3 e = vec3(dot(to_eye, t), dot(to_eye, b), dot(to_eye, n));
  float ll = dot(l, l), el = dot(e, e);
  l = ll > 0.0 ? l * inversesqrt(ll) : vec3(0.0, 0.0, 1.0);
  e = el > 0.0 ? e * inversesqrt(el) : vec3(0.0, 0.0, 1.0);
  v_half = l + e;
#endif
#endif

#ifdef POINT
  gl_PointSize = clip.w != 0.0 ? falloffParam.x * a_tex0.x / clip.w : 0.0;
#endif
  v_colour = colour;
}
